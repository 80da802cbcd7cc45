// zelvor_assetgen: draws every image of the game, packs the atlas, synthesises the sounds.
//
//   zelvor_assetgen generate --out DIR --font FILE --audio DIR
//       writes the image folders and the WAV sounds under DIR, and the WAV masters
//       of the two MP3 sounds into the audio folder (the build encodes them).
//   zelvor_assetgen sheet --resources DIR --font FILE --out DIR
//       renders the contact sheet and the level-skin picture from a built resource tree.

#define SDL_MAIN_HANDLED

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Art.h"
#include "Atlas.h"
#include "Audio.h"
#include "ContactSheet.h"
#include "ImageIO.h"
#include "tools/ResourceNames.h"

namespace assetgen {

namespace {

// The command line after parsing. A string left empty means the option was not given, which is how
// each mode finds out what it still lacks.
struct Options {
    std::string mode, out, font, audio, resources;
};

// Reads the mode, then option and value pairs, into `o`. Only the shape of the command line is
// checked here: the mode's name and its required options are checked later, in main and generate.
// A repeated option keeps its last value.
bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) {
        return false;
    }
    o.mode = argv[1];
    // Stepping by two with `i + 1 < argc` keeps `argv[i + 1]` in range, so a last option without a
    // value is left for the check below the loop.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--out") {
            o.out = v;
        } else if (k == "--font") {
            o.font = v;
        } else if (k == "--audio") {
            o.audio = v;
        } else if (k == "--resources") {
            o.resources = v;
        } else {
            std::fprintf(stderr, "zelvor_assetgen: unknown option %s\n", k.c_str());
            return false;
        }
    }
    // An odd number of arguments after the mode means the last option stands alone. For `generate
    // --out DIR --font`, argc is 5 and (5 - 2) % 2 is 1, so `--font` is reported.
    if ((argc - 2) % 2 != 0) {
        std::fprintf(stderr, "zelvor_assetgen: option %s has no value\n", argv[argc - 1]);
        return false;
    }
    return true;
}

// Every name the game loads must be drawn, at the size the game expects, and nothing else.
bool checkAgainstNames(const std::vector<ArtItem>& frames, const std::vector<ArtItem>& singles) {
    // Name to (width, height), so the lists are compared by name whatever their order. A name
    // listed twice collapses to one entry holding the later size.
    std::map<std::string, std::pair<int, int>> wantFrames, wantSingles, haveFrames, haveSingles;
    for (auto skin : resources::kLevelSkins) {
        for (const auto& f : resources::kSkinFrames) {
            // A skin frame is listed once but wanted once per level skin, each under its own
            // combined name.
            wantFrames[resources::skinFrameName(skin, f.name)] = {f.width, f.height};
        }
    }
    for (const auto& f : resources::kSharedFrames) {
        wantFrames[std::string(f.name)] = {f.width, f.height};
    }
    for (const auto& s : resources::kSingleImages) {
        wantSingles[std::string(s.name)] = {s.width, s.height};
    }
    for (const auto& h : resources::kHeroImages) {
        wantSingles[std::string(h.file)] = {resources::kHeroSize, resources::kHeroSize};
    }
    for (const auto& a : frames) {
        haveFrames[a.name] = {a.width, a.height};
    }
    for (const auto& a : singles) {
        haveSingles[a.name] = {a.width, a.height};
    }
    bool ok = true;
    // Checks both directions: wanted names that are missing or have another size, then drawn names
    // nobody wants. It clears `ok` instead of returning, so one run reports every mismatch.
    auto compare = [&](const auto& want, const auto& have, const char* what) {
        for (const auto& [name, size] : want) {
            auto it = have.find(name);
            if (it == have.end()) {
                std::fprintf(stderr, "zelvor_assetgen: no art for the %s %s\n", what, name.c_str());
                ok = false;
            } else if (it->second != size) {
                std::fprintf(stderr, "zelvor_assetgen: %s is drawn %dx%d, the game expects %dx%d\n",
                             name.c_str(), it->second.first, it->second.second, size.first,
                             size.second);
                ok = false;
            }
        }
        for (const auto& [name, size] : have) {
            if (!want.count(name)) {
                std::fprintf(stderr, "zelvor_assetgen: %s %s is drawn but not listed\n", what,
                             name.c_str());
                ok = false;
            }
        }
    };
    compare(wantFrames, haveFrames, "atlas frame");
    compare(wantSingles, haveSingles, "image");
    return ok;
}

// Runs fn(i) for i in [0, n) on all cores.
template <class F>
void parallelFor(size_t n, F fn) {
    // Shared counter that hands out the work. Each fetch_add returns a different index, so no item
    // runs twice and a slow item does not hold up the other threads. With n = 3 and two workers,
    // 0, 1 and 2 are run, and the 3 and 4 drawn next end the loops.
    std::atomic<size_t> next{0};
    // hardware_concurrency may return 0 when the count is unknown; the max still gives one worker.
    // The upper limit is 16.
    unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        // The workers share `fn` and `next` by reference, so `fn` must cope with being called from
        // several threads at once, in no fixed order.
        pool.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < n;) {
                fn(i);
            }
        });
    }
    // Joining here means all the work is finished when the function returns, so callers can read
    // the results without locks.
    for (std::thread& t : pool) {
        t.join();
    }
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!f) {
        std::fprintf(stderr, "zelvor_assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Runs the whole build and returns the exit code: 2 for missing options, 1 for a failure, 0 for
// success. The early returns all come before the music thread starts, because destroying a thread
// that has not been joined ends the program.
int generate(const Options& o) {
    if (o.out.empty() || o.font.empty() || o.audio.empty()) {
        std::fprintf(stderr, "zelvor_assetgen generate: needs --out, --font and --audio\n");
        return 2;
    }
    // Opens the font once, at an arbitrary size, so that a bad path stops the run before any
    // drawing.
    if (!Font(o.font, 12).ok()) {
        return 1;
    }
    std::vector<ArtItem> frames = levelFrames();
    std::vector<ArtItem> singles = menuImages();
    for (auto& list : {editorImages(), heroImages()}) {
        singles.insert(singles.end(), list.begin(), list.end());
    }
    if (!checkAgainstNames(frames, singles)) {
        return 1;
    }

    // The atlas is laid out once, in unscaled sizes, and both scales reuse that layout.
    // `layout.rects` is indexed in step with `frames` further down.
    std::vector<AtlasRect> sizes;
    for (const ArtItem& f : frames) {
        sizes.push_back({0, 0, f.width, f.height});
    }
    const ShelfLayout layout = layoutAtlas(sizes);

    // The music takes as long as all the images: it is made alongside them.
    MusicInfo info{};
    Sound music;
    // The thread writes `music` and `info` by reference, so neither may be read before the join
    // below.
    std::thread composer([&] { music = backgroundMusic(&info); });

    // Atomic because the saving threads clear it. A failed write does not stop the rest; it only
    // turns the exit code into 1.
    std::atomic<bool> ok{true};
    for (int scale : {1, 2}) {
        ArtContext ctx{scale, o.font};
        std::vector<std::string> folders;
        for (const auto& f : resources::kImageFolders) {
            if (f.scale == scale) {
                folders.emplace_back(o.out + "/" + std::string(f.name));
            }
        }
        // Draw everything at this scale.
        std::vector<Image> frameImages(frames.size()), singleImages(singles.size());
        // Frames and single images share one index range: with 100 frames, i = 103 is singles[3].
        // Both vectors already have their full size, so each call writes its own element and
        // nothing is reallocated.
        parallelFor(frames.size() + singles.size(), [&](size_t i) {
            if (i < frames.size()) {
                frameImages[i] = render(frames[i], ctx);
            } else {
                const ArtItem& item = singles[i - frames.size()];
                // A copy, since `ctx` is shared by all the workers. Some images are drawn at scale
                // 1 even for the 2x folders.
                ArtContext own = ctx;
                own.scale = resources::drawnAtOneScale(item.name) ? 1 : scale;
                singleImages[i - frames.size()] = render(item, own);
            }
        });
        std::vector<AtlasFrame> atlasFrames;
        std::vector<std::string> names;
        std::vector<AtlasRect> pixelRects;
        for (size_t i = 0; i < frames.size(); ++i) {
            atlasFrames.push_back(
                {frames[i].name, std::move(frameImages[i]), frames[i].tilesVertically});
            names.push_back(frames[i].name);
            const AtlasRect& r = layout.rects[i];
            // The plist needs pixels: at scale 2, a rectangle at x = 10 with w = 32 becomes x =
            // 20, w = 64.
            pixelRects.push_back({r.x * scale, r.y * scale, r.w * scale, r.h * scale});
        }
        Image atlas = buildAtlasImage(layout, atlasFrames, scale);
        std::string plist = atlasPlist(std::string(resources::kAtlasTexture), names, pixelRects);

        // Write each image into every folder of this scale.
        struct Job {
            const Image* image;
            std::string path;
        };
        // Jobs only point at the images, so `atlas` and `singleImages` must stay unchanged until
        // parallelFor returns.
        std::vector<Job> jobs;
        for (const std::string& folder : folders) {
            jobs.push_back({&atlas, folder + "/" + std::string(resources::kAtlasTexture)});
            for (size_t i = 0; i < singles.size(); ++i) {
                jobs.push_back({&singleImages[i], folder + "/" + singles[i].name});
            }
        }
        parallelFor(jobs.size(), [&](size_t i) {
            if (!savePng(*jobs[i].image, jobs[i].path)) {
                ok = false;
            }
        });
        // Comes after the images because writeText does not create folders, while savePng does.
        for (const std::string& folder : folders) {
            if (!writeText(folder + "/" + std::string(resources::kAtlasPlist), plist)) {
                ok = false;
            }
        }
    }

    // The icons an installed game shows (the web build's manifest names them).
    const std::string icons = o.out + "/icons";
    std::error_code made;
    std::filesystem::create_directories(icons, made);
    for (int size : {192, 512}) {
        for (bool maskable : {false, true}) {
            const std::string name = std::string(maskable ? "zelvor-maskable-" : "zelvor-") +
                                     std::to_string(size) + ".png";
            if (!savePng(appIcon(size, maskable), icons + "/" + name))
                ok = false;
        }
    }

    // Sounds: the click is used as a WAV; the other two are encoded to MP3 by the build.
    composer.join();
    // The chain stops at the first sound that cannot be written, so the ones after it are not
    // attempted.
    if (!writeWav(clickSound(), o.out + "/" + std::string(resources::kButtonSound)) ||
        !writeWav(newBestSound(), o.out + "/" + std::string(resources::kNewBestSound)) ||
        !writeWav(jumpSound(), o.audio + "/cartoon019.wav") ||
        !writeWav(music, o.audio + "/mainBackground.wav")) {
        ok = false;
    }
    if (ok) {
        std::printf("zelvor_assetgen: %zu frames, %zu images, music %d bars (%.1f s)\n",
                    frames.size(), singles.size(), info.bars,
                    static_cast<double>(music.frames()) / kSampleRate);
    }
    return ok ? 0 : 1;
}

}  // namespace

}  // namespace assetgen

// Exit codes: 0 for success, 1 when the work itself failed, 2 when the command line was wrong.
int main(int argc, char** argv) {
    assetgen::Options o;
    if (!assetgen::parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: zelvor_assetgen generate --out DIR --font FILE --audio DIR\n"
                     "       zelvor_assetgen sheet --resources DIR --font FILE --out DIR\n");
        return 2;
    }
    if (o.mode == "generate") {
        return assetgen::generate(o);
    }
    if (o.mode == "sheet") {
        if (o.resources.empty() || o.font.empty() || o.out.empty()) {
            std::fprintf(stderr, "zelvor_assetgen sheet: needs --resources, --font and --out\n");
            return 2;
        }
        return assetgen::makeSheets(o.resources, o.font, o.out) ? 0 : 1;
    }
    std::fprintf(stderr, "zelvor_assetgen: unknown mode %s (generate or sheet)\n", o.mode.c_str());
    return 2;
}
