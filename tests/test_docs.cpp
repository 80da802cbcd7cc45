// What the README and docs/ show is what the build does. The pictures in
// docs/ are drawn again (the game's screens by the runner, the block sheet by
// the validator, the contact sheet and level skins by the resource generator)
// and compared with the committed ones; scripts/screenshots.sh draws them all
// afresh. The README's example runs are run and their numbers checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "PictureCompare.h"
#include "RecordedRuns.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"

namespace {

namespace fs = std::filesystem;
using recorded_runs::readFile;

// Runs the built programs as child processes and holds what they write against the committed docs
// folder and README. The picture test starts its drawing programs side by side, waits for them in
// the same order, compares each fresh PNG with the committed one, and gathers the names drawn to
// match against docs/ and the README. The two README tests first check that the example's command
// is still in the text, then run it with extra output options and look for the README's claims in
// the trace. Each test works in a temporary folder of its own.
const std::string kSource = ZELVOR_SOURCE_DIR;
const std::string kDocs = kSource + "/docs/";
const std::string kBuild = ZELVOR_BUILD_DIR;

using recorded_runs::startQuietly;
using recorded_runs::waitFor;

// One program that draws one or more of the pictures into a folder.
struct Drawing {
    std::vector<std::string> command;
    // Names carry no extension: ".png" is added to find both the committed and the fresh file.
    std::vector<std::string> pictures;  // names in docs/ it draws
};

TEST(DocsPictures, EveryCommittedPictureIsWhatTheBuildDraws) {
    // File names are joined straight on to this path, so it has to end in a slash for them to land
    // inside the folder.
    const std::string dir = testing_support::makeTempFolder("docs-pictures");
    const std::string resources = ZELVOR_TEST_RESOURCES;
    std::vector<Drawing> drawings;
    for (const recorded_runs::Case& c :
         recorded_runs::readCases(kSource + "/tests/docs-pictures/")) {
        Drawing d;
        d.command = {ZELVOR_BINARY, "--headless"};
        d.command.insert(d.command.end(), c.args.begin(), c.args.end());
        // Each case gets its own writable folder because the runs overlap in time.
        d.command.insert(d.command.end(),
                         {"--resources", resources, "--writable", dir + c.name + "-writable",
                          "--screenshot", dir + c.name + ".png"});
        d.pictures = {c.name};
        drawings.push_back(d);
    }
    drawings.push_back(
        {{kBuild + "/zelvor_validate", "--resources", resources, "--library",
          kSource + "/resources/plists/zelvor_levelDict.plist", "--sheet", dir + "blocks.png"},
         {"blocks"}});
    // The generator is given only a folder, so the names listed here must match the file names it
    // picks itself.
    drawings.push_back({{kBuild + "/zelvor_assetgen", "sheet", "--resources", resources, "--font",
                         resources + "/fonts/Square.ttf", "--out", dir},
                        {"contact-sheet", "level-skins"}});

    // Side by side: the contact sheet alone takes a few seconds.
    std::vector<pid_t> pids;
    // The index ties things together: pids[i] and the log "i.log" belong to drawings[i], and the
    // loop below relies on that.
    for (size_t i = 0; i < drawings.size(); ++i)
        pids.push_back(startQuietly(drawings[i].command, dir + std::to_string(i) + ".log"));

    std::set<std::string> drawn;
    engine::SdlAssetDecoder decoder;
    bool allPassed = true;
    for (size_t i = 0; i < drawings.size(); ++i) {
        // The exit status comes before any decoding, since a picture is complete only once its
        // program has ended. On failure the program's own log goes into the message.
        const int status = waitFor(pids[i]);
        ASSERT_EQ(status, 0) << drawings[i].command[0] << ": "
                             << readFile(dir + std::to_string(i) + ".log");
        for (const std::string& name : drawings[i].pictures) {
            drawn.insert(name);
            engine::Image committed, fresh;
            std::string error;
            ASSERT_TRUE(decoder.decodeImage(kDocs + name + ".png", committed, error)) << error;
            ASSERT_TRUE(decoder.decodeImage(dir + name + ".png", fresh, error)) << error;
            // An empty string means the pictures match. A mismatch is added as a failure without
            // leaving the loop, so one run reports every picture that differs.
            const std::string difference = picture_compare::compare(committed, fresh);
            if (!difference.empty()) {
                allPassed = false;
                ADD_FAILURE() << "docs/" << name
                              << ".png is not what the build draws: " << difference
                              << " (drawn: " << dir << name
                              << ".png; scripts/screenshots.sh draws them all again)";
            }
        }
    }

    // Nothing in docs/ that nobody draws, and nothing the README shows that is not there.
    for (const auto& entry : fs::directory_iterator(kDocs)) {
        // The iterator does not go into subfolders, and files other than PNGs are passed over.
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(drawn.count(entry.path().stem().string()))
                << entry.path().filename() << " is drawn by nothing that checks it";
        }
    }
    const std::string readme = readFile(kSource + "/README.md");
    // The captured group is the bare name, so "docs/level-skins.png" gives "level-skins", the form
    // kept in the drawn set.
    const std::regex picture(R"(docs/([A-Za-z0-9_-]+)\.png)");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), picture);
         it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(drawn.count((*it)[1].str())) << "README.md shows " << (*it)[0].str();
    }
    // After a mismatch the folder stays, because the failure message points at the fresh picture
    // in it.
    if (allPassed) {
        // With an error_code, remove_all reports trouble there instead of throwing, so a failed
        // cleanup does not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// The lines of `text`.
std::vector<std::string> linesOf(const std::string& text) {
    // A closing newline adds no empty last line: "a\nb\n" gives two lines, and empty text gives
    // none.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A summary line up to its wall time: what follows is timing, never the same twice.
std::string beforeWallTime(const std::string& summary) {
    // If the key is absent, find returns npos and substr keeps the whole line.
    return summary.substr(0, summary.find("\"wallSeconds\""));
}

TEST(ReadmeExamples, TheThornRunPrintsWhatTheReadmeShows) {
    const std::string dir = testing_support::makeTempFolder("readme-thorn");
    recorded_runs::writeFile(dir + "thorn.txt", "5 touch down 480 400\n6 touch up 480 400\n");
    const std::string readme = readFile(kSource + "/README.md");
    // Ties the README's command to the arguments below; if the example changed its frames, scene
    // or seed, the comparison would be with another run.
    ASSERT_NE(readme.find("--headless --frames 150 --scene play --seed 1"), std::string::npos)
        << "the README's thorn example is not the run this test makes";
    const int status = recorded_runs::runQuietly(
        {ZELVOR_BINARY, "--headless", "--frames", "150", "--scene", "play", "--seed", "1",
         "--library", kSource + "/tests/fixtures/runner_thorn.plist", "--input", dir + "thorn.txt",
         "--resources", ZELVOR_TEST_RESOURCES, "--writable", dir + "w", "--trace",
         dir + "thorn.jsonl", "--summary"},
        dir + "out.txt");
    ASSERT_EQ(status, 0) << readFile(dir + "out.txt");
    const std::vector<std::string> trace = linesOf(readFile(dir + "thorn.jsonl"));
    // A set is enough because the README may show an excerpt: each line must occur in the trace,
    // whatever its position.
    const std::set<std::string> traced(trace.begin(), trace.end());
    int shown = 0;
    for (const std::string& line : linesOf(readme)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("{\"frame\":", 0) == 0) {
            ++shown;
            EXPECT_TRUE(traced.count(line))
                << "the README shows a trace line the run does not write:\n"
                << line;
        } else if (line.rfind("{\"frames\":150,", 0) == 0) {
            ++shown;
            EXPECT_EQ(beforeWallTime(line), beforeWallTime(linesOf(readFile(dir + "out.txt"))[0]))
                << "the README's summary line";
        }
    }
    // Without this count a README whose lines no longer begin with these prefixes would pass with
    // nothing compared. At least six lines must be found.
    EXPECT_GT(shown, 5);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(Autopilot, ClimbsWhatTheReadmeSays) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    // 72000 frames at 60 a second are 1200 seconds, the twenty minutes meant here. The skip
    // returns from the test, so nothing below runs in these builds.
    GTEST_SKIP() << "twenty minutes of play: the optimised tree checks it";
#endif
    const std::string readme = readFile(kSource + "/README.md");
    const std::string command =
        "build/zelvor --headless --frames 72000 --scene play --seed 7 --autopilot --summary";
    ASSERT_NE(readme.find(command), std::string::npos) << "the README's autopilot example moved";
    std::smatch claim;
    // The match refers into the readme string, which therefore has to stay alive and unchanged
    // until claim is read at the end.
    ASSERT_TRUE(
        std::regex_search(readme, claim, std::regex(R"(climbs (\d+) blocks \((\d+) mirrored\))")));
    const std::string dir = testing_support::makeTempFolder("readme-autopilot");
    const int status = recorded_runs::runQuietly(
        {ZELVOR_BINARY, "--headless", "--frames", "72000", "--scene", "play", "--seed", "7",
         "--autopilot", "--resources", ZELVOR_TEST_RESOURCES, "--writable", dir + "w", "--trace",
         dir + "t.jsonl"},
        dir + "out.txt");
    ASSERT_EQ(status, 0) << readFile(dir + "out.txt");
    int blocks = 0, mirrored = 0;
    for (const std::string& line : linesOf(readFile(dir + "t.jsonl"))) {
        // The search is on raw text, so it depends on the trace writing its JSON without spaces
        // around the colon.
        if (line.find("\"event\":\"block\"") == std::string::npos)
            continue;
        ++blocks;
        mirrored += line.find("\"mirrored\":true") != std::string::npos ? 1 : 0;
    }
    // The sentence is rebuilt from the counts and compared whole: 40 blocks with 12 mirrored would
    // have to read "climbs 40 blocks (12 mirrored)".
    EXPECT_EQ(claim[0].str(), "climbs " + std::to_string(blocks) + " blocks (" +
                                  std::to_string(mirrored) + " mirrored)");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
