// The built resource tree: every image, atlas frame, sound and the font the game loads is
// there, in every folder it can be looked up in, at the size the game's geometry assumes.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tools/ResourceNames.h"

namespace resources {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// ImageFolder. Failure messages then show the folder's name instead of its raw bytes.
void PrintTo(const ImageFolder& folder, std::ostream* os) {
    *os << folder.name;
}
}  // namespace resources

namespace {

namespace fs = std::filesystem;
using resources::ImageFolder;

// Set by the build. Image folders are directly below it, and so are the sounds and the font, which
// do not vary by folder.
const fs::path kRoot = ZELVOR_TEST_RESOURCES;

// --- reading what the build made ---------------------------------------------------------

struct Picture {
    int w = 0, h = 0;
    // Rows from top to bottom without padding, four bytes a pixel in the order red, green, blue,
    // alpha.
    std::vector<uint8_t> rgba;
    // Does no bounds check, so callers keep x and y inside the picture. In a picture 10 wide,
    // pixel (3,2) starts at byte (2 * 10 + 3) * 4 = 92.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
};

// Gives nothing if the file cannot be read or converted. The reason stays in SDL's error text,
// which callers print with IMG_GetError.
std::optional<Picture> loadPicture(const fs::path& path) {
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        return std::nullopt;
    }
    // RGBA32 names the byte order in memory on any processor, which is what lets alpha() read byte
    // 3.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) {
        return std::nullopt;
    }
    Picture p{s->w, s->h, std::vector<uint8_t>(static_cast<size_t>(s->w) * s->h * 4)};
    // Copied row by row because a surface's pitch can be larger than its width times four.
    for (int y = 0; y < s->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        std::copy(row, row + s->w * 4, p.rgba.begin() + static_cast<size_t>(y) * s->w * 4);
    }
    SDL_FreeSurface(s);
    return p;
}

// A frame cut out of the atlas.
Picture crop(const Picture& atlas, int x, int y, int w, int h) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int j = 0; j < h; ++j) {
        // The rectangle must lie inside the atlas, since at() does not check.
        // AtlasNamesEveryFrameInsideItsTexture tests that for the real frames.
        std::copy(atlas.at(x, y + j), atlas.at(x, y + j) + w * 4,
                  p.rgba.begin() + static_cast<size_t>(j) * w * 4);
    }
    return p;
}

// In texture pixels, with y counted down from the top row.
struct Rect {
    int x, y, w, h;
};

struct Atlas {
    std::string texture;
    std::map<std::string, Rect> frames;
};

// A property list dictionary is a flat run of key, value, key, value. This steps over comments and
// text to the next element, and gives a null node if none follows.
pugi::xml_node valueAfter(pugi::xml_node key) {
    pugi::xml_node v = key.next_sibling();
    while (v && v.type() != pugi::node_element) {
        v = v.next_sibling();
    }
    return v;
}

// Looks only at the dictionary's own keys, not those of nested dictionaries, and takes the first
// match. A missing name gives a null node, which pugixml lets callers query as if it were empty,
// so lookups can be chained.
pugi::xml_node dictValue(pugi::xml_node dict, const std::string& name) {
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) {
        if (name == k.text().get()) {
            return valueAfter(k);
        }
    }
    return {};
}

// The atlas property list, or a message saying what is wrong with it.
std::optional<Atlas> readAtlas(const fs::path& path, std::string& error) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(path.string().c_str());
    if (!parsed) {
        error = path.string() + ": " + parsed.description();
        return std::nullopt;
    }
    pugi::xml_node root = doc.child("plist").child("dict");
    pugi::xml_node texture = dictValue(root, "texture");
    pugi::xml_node frames = dictValue(root, "frames");
    // The element types are checked too, because the text of a wrong element would otherwise be
    // taken as a value.
    if (!texture || std::string(texture.name()) != "string" || !frames ||
        std::string(frames.name()) != "dict") {
        error = path.string() + ": no \"texture\" string or \"frames\" dictionary";
        return std::nullopt;
    }
    Atlas atlas{texture.text().get(), {}};
    for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
        pugi::xml_node d = valueAfter(k);
        int v[4];
        const char* keys[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            pugi::xml_node n = dictValue(d, keys[i]);
            std::string text = n.text().get();
            char* end = nullptr;
            long value = std::strtol(text.c_str(), &end, 10);
            // The whole text must be a number: for "12px" strtol stops at the p, so *end is not
            // zero. Empty text would parse as 0 with nothing left over, so it has its own test.
            if (!n || std::string(n.name()) != "string" || text.empty() || *end) {
                error = path.string() + ": frame " + k.text().get() + " has no integer \"" +
                        keys[i] + "\" string";
                return std::nullopt;
            }
            v[i] = static_cast<int>(value);
        }
        // A name that occurs twice keeps its last rectangle.
        atlas.frames[k.text().get()] = {v[0], v[1], v[2], v[3]};
    }
    return atlas;
}

// Each level skin has its own copy of every skin frame, so 3 skins with 10 suffixes would give 30
// names. The shared frames are added once.
std::vector<std::string> requiredFrames() {
    std::vector<std::string> names;
    for (auto skin : resources::kLevelSkins) {
        for (const auto& f : resources::kSkinFrames) {
            names.push_back(resources::skinFrameName(skin, f.name));
        }
    }
    for (const auto& f : resources::kSharedFrames) {
        names.emplace_back(f.name);
    }
    return names;
}

// Covers the same names as requiredFrames(), with sizes at 1x. The caller multiplies them by the
// folder's scale.
std::map<std::string, std::pair<int, int>> frameSizes() {
    std::map<std::string, std::pair<int, int>> sizes;
    for (auto skin : resources::kLevelSkins) {
        for (const auto& f : resources::kSkinFrames) {
            sizes[resources::skinFrameName(skin, f.name)] = {f.width, f.height};
        }
    }
    for (const auto& f : resources::kSharedFrames) {
        sizes[std::string(f.name)] = {f.width, f.height};
    }
    return sizes;
}

// Every single image the game loads from an image folder, with its size at 1x.
std::vector<resources::ImageSize> requiredImages() {
    std::vector<resources::ImageSize> images(resources::kSingleImages.begin(),
                                             resources::kSingleImages.end());
    // The hero table holds no sizes because every hero is a square of kHeroSize.
    for (const auto& h : resources::kHeroImages) {
        images.push_back({h.file, resources::kHeroSize, resources::kHeroSize});
    }
    return images;
}

// The atlas of a folder with its texture, cached for the whole run.
struct LoadedAtlas {
    Atlas atlas;
    Picture texture;
};
// Gives null if the list or the texture cannot be read. The pointer stays valid for the rest of
// the run, because adding entries to a std::map does not move the old ones.
const LoadedAtlas* atlasOf(std::string_view folder) {
    static std::map<std::string, std::optional<LoadedAtlas>> cache;
    // The empty entry is made before loading, so a folder that fails is remembered as well and not
    // read again by each test.
    auto [it, added] = cache.try_emplace(std::string(folder));
    if (added) {
        std::string error;
        auto atlas = readAtlas(kRoot / folder / resources::kAtlasPlist, error);
        auto texture = loadPicture(kRoot / folder / resources::kAtlasTexture);
        if (atlas && texture) {
            it->second = LoadedAtlas{*atlas, *texture};
        }
    }
    return it->second ? &*it->second : nullptr;
}

// The caller must already know that the folder's atlas loads, as the null case is not handled
// here. An unknown frame name throws from at(), which GoogleTest reports as a failure.
Picture frameOf(std::string_view folder, const std::string& name) {
    const LoadedAtlas* a = atlasOf(folder);
    const Rect& r = a->atlas.frames.at(name);
    return crop(a->texture, r.x, r.y, r.w, r.h);
}

// Becomes the end of each test's name, so folder names must be unique and made of characters
// GoogleTest accepts there.
std::string folderName(const testing::TestParamInfo<ImageFolder>& info) {
    return std::string(info.param.name);
}

// --- per image folder ------------------------------------------------------------------------

class ImageFolderTest : public testing::TestWithParam<ImageFolder> {};

TEST_P(ImageFolderTest, EveryImageIsThereAtItsSize) {
    const ImageFolder folder = GetParam();
    for (const auto& image : requiredImages()) {
        SCOPED_TRACE(std::string(folder.name) + "/" + std::string(image.name));
        auto pic = loadPicture(kRoot / folder.name / image.name);
        // Must be an ASSERT, as the lines below read through the optional.
        ASSERT_TRUE(pic) << IMG_GetError();
        // The factor comes from scaleOf and not from folder.scale, since some images have the same
        // size in every folder. A 100 pixel wide image with factor 2 must be 200 wide.
        EXPECT_EQ(pic->w, image.width * resources::scaleOf(image.name, folder));
        EXPECT_EQ(pic->h, image.height * resources::scaleOf(image.name, folder));
    }
}

TEST_P(ImageFolderTest, AtlasNamesEveryFrameInsideItsTexture) {
    const ImageFolder folder = GetParam();
    std::string error;
    // Reads the list afresh instead of through atlasOf, which drops the error text that this test
    // wants to show.
    auto atlas = readAtlas(kRoot / folder.name / resources::kAtlasPlist, error);
    ASSERT_TRUE(atlas) << error;
    // atlasOf loads the texture by this constant and ignores the name in the list, so the two must
    // agree for the other tests to look at the right picture.
    EXPECT_EQ(atlas->texture, resources::kAtlasTexture);
    auto texture = loadPicture(kRoot / folder.name / atlas->texture);
    ASSERT_TRUE(texture) << IMG_GetError();

    auto sizes = frameSizes();
    for (const std::string& name : requiredFrames()) {
        SCOPED_TRACE(name);
        auto it = atlas->frames.find(name);
        ASSERT_NE(it, atlas->frames.end()) << "missing frame";
        EXPECT_EQ(it->second.w, sizes[name].first * folder.scale);
        EXPECT_EQ(it->second.h, sizes[name].second * folder.scale);
    }
    // Every frame in the list is checked, required or not, since a stray one could still cover art
    // that is used.
    std::vector<std::pair<std::string, Rect>> all(atlas->frames.begin(), atlas->frames.end());
    for (size_t i = 0; i < all.size(); ++i) {
        const Rect& r = all[i].second;
        SCOPED_TRACE(all[i].first);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= texture->w &&
                    r.y + r.h <= texture->h)
            << "rectangle " << r.x << "," << r.y << " " << r.w << "x" << r.h << " outside the "
            << texture->w << "x" << texture->h << " texture";
        // Starting after i compares each pair once and never a frame with itself.
        for (size_t j = i + 1; j < all.size(); ++j) {
            // Frames that only share an edge count as apart: one at x 0 with width 10 and one at x
            // 10 pass, because 0 + 10 <= 10.
            const Rect& o = all[j].second;
            bool apart =
                r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
            EXPECT_TRUE(apart) << "overlaps " << all[j].first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, ImageFolderTest, testing::ValuesIn(resources::kImageFolders),
                         folderName);

// --- between folders ---------------------------------------------------------------------------

TEST(Resources, HdArtIsExactlyTwiceTheStandardArt) {
    for (const auto& image : requiredImages()) {
        SCOPED_TRACE(std::string(image.name));
        auto sd = loadPicture(kRoot / "ipad" / image.name);
        auto phone = loadPicture(kRoot / "iphone5" / image.name);
        auto hd = loadPicture(kRoot / "ipadhd" / image.name);
        ASSERT_TRUE(sd && phone && hd);
        // Images drawn at one scale keep the same size in the HD folder, so their factor is 1.
        const int twice = resources::drawnAtOneScale(image.name) ? 1 : 2;
        EXPECT_EQ(hd->w, twice * sd->w);
        EXPECT_EQ(hd->h, twice * sd->h);
        EXPECT_EQ(phone->rgba, sd->rgba) << "the two 1x folders differ";
    }
    const LoadedAtlas* sd = atlasOf("ipad");
    const LoadedAtlas* hd = atlasOf("ipadhd");
    ASSERT_TRUE(sd && hd);
    // The HD atlas must have the same layout with every number doubled: a frame at (10,20) sized
    // 30x40 is at (20,40) sized 60x80.
    for (const auto& [name, r] : sd->atlas.frames) {
        SCOPED_TRACE(name);
        auto it = hd->atlas.frames.find(name);
        ASSERT_NE(it, hd->atlas.frames.end());
        EXPECT_EQ(it->second.x, 2 * r.x);
        EXPECT_EQ(it->second.y, 2 * r.y);
        EXPECT_EQ(it->second.w, 2 * r.w);
        EXPECT_EQ(it->second.h, 2 * r.h);
    }
    EXPECT_EQ(hd->texture.w, 2 * sd->texture.w);
    EXPECT_EQ(hd->texture.h, 2 * sd->texture.h);
}

// --- the art keeps the promises the game's geometry relies on -------------------------------

// Largest difference of any channel between two pixels.
int difference(const uint8_t* a, const uint8_t* b) {
    // The largest difference is used, not the sum, so a limit of 2 means no channel is off by more
    // than 2. Pixels (10,20,30,255) and (12,20,25,255) differ by 5. The bytes widen to int before
    // the subtraction, so it cannot wrap.
    int d = 0;
    for (int c = 0; c < 4; ++c) {
        d = std::max(d, std::abs(a[c] - b[c]));
    }
    return d;
}

class FrameArtTest : public testing::TestWithParam<ImageFolder> {
  protected:
    // A fatal failure in SetUp keeps the test body from running, which is what lets frame() and
    // the tests use the atlas without checking for null.
    void SetUp() override { ASSERT_TRUE(atlasOf(GetParam().name)) << "atlas unreadable"; }
    Picture frame(std::string_view skin, std::string_view suffix) {
        return frameOf(GetParam().name, resources::skinFrameName(skin, suffix));
    }
};

TEST_P(FrameArtTest, CubeStretchesAsANineSlice) {
    // The engine keeps the outer thirds and stretches the rest: the middle must be one colour
    // and each rim must not change along its length.
    for (auto skin : resources::kLevelSkins) {
        SCOPED_TRACE(std::string(skin));
        Picture p = frame(skin, "_cube.png");
        // A third of the width is used as the margin on both axes. With a cube 90 pixels square, t
        // is 30 and the middle runs from 30 to 59.
        int t = p.w / 3;
        int worst = 0;
        // In the middle rows each pixel must match the one in its own column at half height, so
        // the left and right rims may vary across but not down.
        for (int y = t; y < p.h - t; ++y) {
            for (int x = 0; x < p.w; ++x) {
                worst = std::max(worst, difference(p.at(x, y), p.at(x, p.h / 2)));
            }
        }
        // The same for the middle columns, which covers the top and bottom rims. The centre is in
        // both passes, and together they hold it to one colour.
        for (int x = t; x < p.w - t; ++x) {
            for (int y = 0; y < p.h; ++y) {
                worst = std::max(worst, difference(p.at(x, y), p.at(p.w / 2, y)));
            }
        }
        // A difference of 2 in 255 is allowed for rounding in the drawn art.
        EXPECT_LE(worst, 2);
        EXPECT_EQ(p.alpha(p.w / 2, p.h / 2), 255);
    }
}

TEST_P(FrameArtTest, WallHasOnlyVerticalDetail) {
    // Walls are stretched to the block's height, so each column must be one colour.
    for (auto skin : resources::kLevelSkins) {
        SCOPED_TRACE(std::string(skin));
        Picture p = frame(skin, "_wall.png");
        int worst = 0;
        for (int x = 0; x < p.w; ++x) {
            for (int y = 0; y < p.h; ++y) {
                // Comparing with the column's top pixel, not the one above, keeps a slow gradient
                // from passing in small steps.
                worst = std::max(worst, difference(p.at(x, y), p.at(x, 0)));
            }
        }
        EXPECT_LE(worst, 1);
        EXPECT_EQ(p.alpha(p.w / 2, 0), 255) << "walls must be opaque: they overlap";
    }
}

TEST_P(FrameArtTest, BackgroundTileRepeatsWithoutASeam) {
    const ImageFolder folder = GetParam();
    const LoadedAtlas* a = atlasOf(folder.name);
    for (auto skin : resources::kLevelSkins) {
        std::string name = resources::skinFrameName(skin, "_backgroundTexture.png");
        SCOPED_TRACE(name);
        Picture p = frameOf(folder.name, name);
        // The mean difference per channel between two rows. If every red value differs by 4 and
        // nothing else does, the result is 1.
        auto rowStep = [&](int y0, int y1) {
            double sum = 0;
            for (int x = 0; x < p.w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    sum += std::abs(p.at(x, y0)[c] - p.at(x, y1)[c]);
                }
            }
            return sum / (p.w * 4);
        };
        // Holds the largest step between neighbouring rows, not an average, so it is the limit
        // that the seam is measured against.
        double typical = 0;
        for (int y = 0; y + 1 < p.h; ++y) {
            typical = std::max(typical, rowStep(y, y + 1));
        }
        // Crossing from one tile into the next is no bigger a step than any inside a tile.
        EXPECT_LE(rowStep(p.h - 1, 0), typical + 0.5);
        // The atlas padding around the tile wraps too, so filtering at its edge stays seamless.
        const Rect& r = a->atlas.frames.at(name);
        // Every 37th column is enough of a sample. The row above the frame must repeat the tile's
        // last row and the row below its first. The frame therefore needs at least one row of
        // texture on both sides, as at() does not check.
        for (int x = 0; x < r.w; x += 37) {
            EXPECT_EQ(difference(a->texture.at(r.x + x, r.y - 1), p.at(x, p.h - 1)), 0);
            EXPECT_EQ(difference(a->texture.at(r.x + x, r.y + r.h), p.at(x, 0)), 0);
        }
    }
}

TEST_P(FrameArtTest, ThornPointsUpFromTheMiddleOfItsBase) {
    for (auto skin : resources::kLevelSkins) {
        for (auto suffix : {"_thorn.png", "_thornBacking.png"}) {
            SCOPED_TRACE(std::string(skin) + suffix);
            Picture p = frame(skin, suffix);
            // Distances given in 1x pixels are multiplied by this, so the same spot of the drawing
            // is probed in each folder.
            int s = GetParam().scale;
            // The tip is the top middle, the base the bottom row.
            EXPECT_GT(p.alpha(p.w / 2, 7 * s), 128);
            // Clear top corners together with a solid top middle show that the shape narrows
            // upwards.
            EXPECT_EQ(p.alpha(0, 0), 0);
            EXPECT_EQ(p.alpha(p.w - 1, 0), 0);
            EXPECT_GT(p.alpha(p.w / 2, p.h - 1), 128);
        }
        // The backing spans the whole base: the deadly lines run from its two ends.
        Picture backing = frame(skin, "_thornBacking.png");
        // Probed one pixel in from each end of the bottom row.
        EXPECT_GT(backing.alpha(1, backing.h - 1), 128);
        EXPECT_GT(backing.alpha(backing.w - 2, backing.h - 1), 128);
    }
}

TEST_P(FrameArtTest, GroundLineRimIsItsTopEdge) {
    for (auto skin : resources::kLevelSkins) {
        SCOPED_TRACE(std::string(skin));
        Picture p = frame(skin, "_groundline.png");
        // The rim must start in row 0 with no clear row above it, or the ground would look lower
        // than its frame. Every seventh column is sampled.
        for (int x = 0; x < p.w; x += 7) {
            EXPECT_EQ(p.alpha(x, 0), 255);
        }
    }
}

TEST_P(FrameArtTest, TeleportRingsAreLightSoTheTintShows) {
    for (auto skin : resources::kLevelSkins) {
        for (auto suffix : {"_teleportIn.png", "_teleportOut.png", "_teleportParticle.png"}) {
            SCOPED_TRACE(std::string(skin) + suffix);
            Picture p = frame(skin, suffix);
            // darkest starts at the highest value a channel can have, so any visible pixel can
            // only lower it.
            double weight = 0, darkest = 255;
            for (int y = 0; y < p.h; ++y) {
                for (int x = 0; x < p.w; ++x) {
                    const uint8_t* q = p.at(x, y);
                    // Nearly clear pixels are left out, since their colour hardly shows on screen.
                    if (q[3] > 64) {
                        weight += q[3];
                        darkest = std::min<double>(darkest, std::min({q[0], q[1], q[2]}));
                    }
                }
            }
            // Without this an empty picture would pass, because darkest would still be 255.
            EXPECT_GT(weight, 0);
            // The limit holds for each colour channel on its own: a visible pixel of (250,240,190)
            // fails by its blue.
            EXPECT_GE(darkest, 200);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, FrameArtTest, testing::ValuesIn(resources::kImageFolders),
                         folderName);

TEST(Resources, HeroShapesMatchTheirKind) {
    // Discs roll, so their corners are empty; squares fill their box.
    for (const auto& folder : resources::kImageFolders) {
        for (const auto& h : resources::kHeroImages) {
            SCOPED_TRACE(std::string(folder.name) + "/" + std::string(h.file));
            auto p = loadPicture(kRoot / folder.name / h.file);
            ASSERT_TRUE(p);
            // Three pixels in at 1x and six at 2x, so the probe is clear of the outermost edge.
            int corner = 3 * folder.scale;
            // On the centre line, a quarter of the way down, discs and squares alike are solid.
            EXPECT_EQ(p->alpha(p->w / 2, p->h / 4), 255);
            if (h.disc) {
                EXPECT_EQ(p->alpha(corner, corner), 0);
            } else {
                EXPECT_EQ(p->alpha(corner, corner), 255);
            }
        }
    }
}

TEST(Resources, PickerPointerHangsTipUp) {
    for (const auto& folder : resources::kImageFolders) {
        SCOPED_TRACE(std::string(folder.name));
        auto p = loadPicture(kRoot / folder.name / "editor/triangle.png");
        ASSERT_TRUE(p);
        // Uses the image's own factor, which can differ from the folder's scale.
        EXPECT_GT(p->alpha(p->w / 2, 2 * resources::scaleOf("editor/triangle.png", folder)), 128);
        EXPECT_EQ(p->alpha(0, 0), 0);
        // Both ends of the bottom row are solid, so the base spans the full width.
        EXPECT_EQ(p->alpha(1, p->h - 1), 255);
        EXPECT_EQ(p->alpha(p->w - 2, p->h - 1), 255);
    }
}

// --- sounds and font ---------------------------------------------------------------------------

std::string readHead(const fs::path& path, size_t n) {
    std::ifstream f(path, std::ios::binary);
    std::string s(n, '\0');
    f.read(s.data(), static_cast<std::streamsize>(n));
    // Cut to what was really read: a short file gives a short string and a missing one an empty
    // string, so a comparison fails instead of matching padding.
    s.resize(static_cast<size_t>(f.gcount()));
    return s;
}

// Decodes a sound the way the game's audio does; frames of 16-bit stereo at 44.1 kHz.
class SoundTest : public testing::Test {
  protected:
    void SetUp() override {
        // Has to come before SDL starts its audio. The last argument, 0, keeps a driver already
        // chosen in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        // Must be open before decode() runs, because SDL_mixer converts each sound to the format
        // of the opened device.
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
        open_ = true;
    }
    void TearDown() override {
        // TearDown also runs after SetUp has failed, so the device is closed only if it was
        // opened. The order undoes SetUp from the last step to the first.
        if (open_) {
            Mix_CloseAudio();
        }
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // A sound that cannot be loaded is recorded as a failure and gives an empty vector, so callers
    // assert that it is not empty before measuring it.
    std::vector<int16_t> decode(std::string_view name) {
        Mix_Chunk* chunk = Mix_LoadWAV((kRoot / name).string().c_str());
        if (!chunk) {
            ADD_FAILURE() << name << ": " << Mix_GetError();
            return {};
        }
        // alen counts bytes and a sample takes two. The samples are copied because the chunk's
        // buffer goes when the chunk is freed.
        std::vector<int16_t> s(chunk->alen / 2);
        std::copy_n(reinterpret_cast<const int16_t*>(chunk->abuf), s.size(), s.begin());
        Mix_FreeChunk(chunk);
        return s;
    }
    // Two samples make one stereo frame: 88200 samples are 44100 frames, or 1 second.
    static double seconds(const std::vector<int16_t>& s) { return s.size() / 2 / 44100.0; }
    static int peak(const std::vector<int16_t>& s) {
        int m = 0;
        for (int16_t v : s) {
            // Widened to int first, so that -32768 has a positive counterpart.
            m = std::max(m, std::abs(static_cast<int>(v)));
        }
        return m;
    }
    bool open_ = false;
};

TEST_F(SoundTest, EffectsAreShortAndAudible) {
    for (auto name : {resources::kJumpSound, resources::kButtonSound}) {
        SCOPED_TRACE(std::string(name));
        auto s = decode(name);
        ASSERT_FALSE(s.empty());
        EXPECT_LT(seconds(s), 1.0);
        // About a quarter of the 16-bit range, so a silent or very faint file fails.
        EXPECT_GT(peak(s), 8000);
    }
    // A WAV file starts with these four letters, so another format under the same name fails.
    EXPECT_EQ(readHead(kRoot / resources::kButtonSound, 4), "RIFF");
}

TEST_F(SoundTest, BackgroundMusicLoopsWithoutAClick) {
    auto s = decode(resources::kBackgroundMusic);
    ASSERT_FALSE(s.empty());
    EXPECT_GE(seconds(s), 30.0);
    EXPECT_GT(peak(s), 8000);
    // The step from the last frame back to the first is an ordinary step of the track, not
    // a jump: compared with the steps inside it, per channel.
    size_t frames = s.size() / 2;
    // Left and right samples alternate: frame i of channel ch is at 2 * i + ch.
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<int> steps;
        for (size_t i = 0; i + 1 < frames; ++i) {
            steps.push_back(std::abs(s[2 * (i + 1) + ch] - s[2 * i + ch]));
        }
        std::sort(steps.begin(), steps.end());
        // The step that 99 in 100 do not exceed, so a few loud clicks in the track cannot raise
        // the limit. With 1000 steps it is the one at index 990 after sorting.
        int usual = steps[steps.size() * 99 / 100];
        // The last frame is followed by the first when the track loops, so this is the step heard
        // there.
        int seam = std::abs(s[ch] - s[2 * (frames - 1) + ch]);
        EXPECT_LE(seam, usual) << "channel " << ch;
    }
}

TEST(Resources, FontCarriesEveryGlyphTheGameShows) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    TTF_Font* font = TTF_OpenFont((kRoot / resources::kFont).string().c_str(), 50);
    // An EXPECT with a test below, not an ASSERT, so that TTF_Quit still runs if the font does not
    // open.
    EXPECT_NE(font, nullptr) << TTF_GetError();
    if (font) {
        // The words run together, as only the characters matter. Repeated letters do no harm, and
        // the space is checked too.
        for (char c : std::string("0123456789+: TAPTORESUMEPLAYYOURHIGHSCORE")) {
            EXPECT_TRUE(TTF_GlyphIsProvided32(font, static_cast<Uint32>(c))) << c;
        }
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

// --- what the game's own code asks for ------------------------------------------------------

// The resource names written in the game's sources. Literal names only: "_thorn.png" is a
// suffix put after a level skin's name.
std::set<std::string> namesInGameSources(bool& sawSources) {
    std::set<std::string> names;
    // The whole literal has to be a plain name with one of the four extensions, and group 1 is
    // that name without its quotes. A pattern such as "%s.png" is passed over, because % is not in
    // the set.
    const std::regex literal("\"([A-Za-z0-9_./-]+\\.(png|mp3|wav|ttf))\"");
    sawSources = false;
    for (const char* dir : {"common", "app", "game", "elements", "play", "ui", "editor"}) {
        fs::path root = fs::path(ZELVOR_SOURCE_DIR) / dir;
        // A folder that does not exist is skipped. If none has a source file, sawSources stays
        // false and the caller can tell that from sources that name nothing.
        if (!fs::is_directory(root)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            sawSources = true;
            std::ifstream f(entry.path());
            std::string text((std::istreambuf_iterator<char>(f)), {});
            for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
                // The set keeps one copy of a name that is used in several places.
                names.insert((*m)[1]);
            }
        }
    }
    return names;
}

TEST(Resources, EveryNameTheGameAsksForIsInEveryFolder) {
    bool sawSources = false;
    std::set<std::string> names = namesInGameSources(sawSources);
    if (!sawSources) {
        GTEST_SKIP() << "no game sources yet";
    }
    // With no names the loop below would check nothing and pass.
    ASSERT_FALSE(names.empty()) << "game sources name no resource: the scan is broken";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string ext = fs::path(name).extension().string();
        // Sounds and fonts exist once, at the root, so they are not looked for in each image
        // folder. An empty file counts as missing.
        if (ext != ".png") {
            EXPECT_TRUE(fs::is_regular_file(kRoot / name) && fs::file_size(kRoot / name) > 0);
            continue;
        }
        for (const auto& folder : resources::kImageFolders) {
            const LoadedAtlas* a = atlasOf(folder.name);
            ASSERT_NE(a, nullptr);
            // A leading underscore marks a suffix, which must exist as a frame for every level
            // skin.
            if (name[0] == '_') {
                for (auto skin : resources::kLevelSkins) {
                    EXPECT_TRUE(a->atlas.frames.count(resources::skinFrameName(skin, name)))
                        << folder.name << " lacks " << skin << name;
                }
                continue;
            }
            // An image may be a file of its own or a frame in the atlas, and either will do.
            bool file = fs::is_regular_file(kRoot / folder.name / name);
            bool frame = a->atlas.frames.count(name) > 0;
            EXPECT_TRUE(file || frame) << folder.name << " has neither a file nor a frame";
        }
    }
}

TEST(Resources, HeroesNamedByTheSkinListExist) {
    fs::path list;
    // The list in the built tree comes first, and the one in the sources is used if that is not
    // there.
    for (const fs::path& p :
         {kRoot / "plists/zelvor_skins.plist",
          fs::path(ZELVOR_SOURCE_DIR) / "resources/plists/zelvor_skins.plist"}) {
        if (fs::is_regular_file(p)) {
            list = p;
            break;
        }
    }
    if (list.empty()) {
        GTEST_SKIP() << "no skin list yet";
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(list.string().c_str())) << list;
    pugi::xml_node skins = dictValue(doc.child("plist").child("dict"), "skins");
    ASSERT_TRUE(skins) << "no \"skins\" array";
    int count = 0;
    for (pugi::xml_node entry = skins.child("dict"); entry; entry = entry.next_sibling("dict")) {
        // A missing key gives an empty string here, which then fails as an unknown hero image.
        std::string file = dictValue(entry, "filename").text().get();
        std::string type = dictValue(entry, "type").text().get();
        SCOPED_TRACE(file);
        auto hero = std::find_if(resources::kHeroImages.begin(), resources::kHeroImages.end(),
                                 [&](const auto& h) { return h.file == file; });
        ASSERT_NE(hero, resources::kHeroImages.end()) << "not a hero image we draw";
        // Compared both ways: a circle with a square image fails, and so does any other type with
        // a disc.
        EXPECT_EQ(hero->disc, type == "circle") << "a rolling skin needs a disc image";
        ++count;
    }
    // An empty list would otherwise pass without a single check.
    EXPECT_GT(count, 0);
}

}  // namespace
