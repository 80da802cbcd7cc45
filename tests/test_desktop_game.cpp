// The game as a desktop player meets it, through the binary: the window's
// keys, pause and resume in the trace, the program's flags, and the faults
// players ran into.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RunnerE2E.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/RefPtr.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;

class DesktopGame : public RunnerE2E {};

// The tap that starts a run on the start overlay.
constexpr const char* kStartTap =
    "5 touch down 480 400\n"
    "6 touch up 480 400\n";

TEST_F(DesktopGame, ADeadHeroNeverJumps) {
    // Dies on the thorn at frame 74; then W, a tap and a held finger on the
    // game over overlay (clear of its two buttons).
    const std::string input = std::string(kStartTap) +
                              "100 key down W\n"
                              "101 key up W\n"
                              "110 touch down 480 600\n"
                              "111 touch up 480 600\n"
                              "120 touch down 100 600\n"
                              "140 touch up 100 600\n"
                              "130 key down W\n"
                              "145 key up W\n";
    const RunResult r = runHeadless(
        150, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
              "--input", script("dead.txt", input), "--trace", path("t.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = readTrace(path("t.jsonl"));
    const std::vector<Json> over = events(trace, "gameover");
    ASSERT_EQ(over.size(), 1u);
    const double deathFrame = over[0]["frame"].number;
    for (const Json& jump : events(trace, "jump")) {
        EXPECT_LT(jump["frame"].number, deathFrame) << "a jump after the game over";
    }
    for (const Json& sound : events(trace, "sound")) {
        if (sound["frame"].number > deathFrame) {
            EXPECT_NE(sound["file"].text, "sounds/cartoon019.mp3") << "the jump sound after death";
        }
    }
    const Json last = frameLines(trace).at(150);
    EXPECT_TRUE(last["hero"]["dead"].b);
    EXPECT_EQ(last["hero"]["speedY"].number, 0);
}

// Draws a diamond, names the block and saves it (the toolbar at 960 x 640).
std::string saveBlockScript(const std::string& name) {
    return "5 touch down 200 200\n"
           "6 touch move 300 260\n"
           "7 touch up 300 260\n"
           "10 touch down 600 619\n"
           "11 touch up 600 619\n"
           "12 text " +
           name +
           "\n"
           "14 key down ENTER\n"
           "15 key up ENTER\n"
           "20 touch down 900 620\n"
           "21 touch up 900 620\n";
}

std::vector<std::string> blockNames(const std::string& plist) {
    engine::AutoreleasePool pool;
    bool ok = false;
    engine::RefPtr<engine::Dictionary> library = engine::readPlistFile(plist, &ok);
    std::vector<std::string> names;
    if (!ok || !library->arrayForKey("blocks"))
        return names;
    for (const auto& item : *library->arrayForKey("blocks")) {
        if (auto* block = dynamic_cast<engine::Dictionary*>(item.get()))
            if (engine::String* n = block->stringForKey("name"))
                names.push_back(n->getString());
    }
    return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(DesktopGame, TheEditorGoesOnFromTheBlocksSavedLastTime) {
    const std::string copy = path("writable") + "/zelvor_levelDict.plist";
    RunResult r = runHeadless(
        30, {"--scene", "editor", "--input", script("first.txt", saveBlockScript("first block"))});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t shipped = blockNames(copy).size() - 1;
    ASSERT_TRUE(holds(blockNames(copy), "first block"));

    r = runHeadless(30, {"--scene", "editor", "--input",
                         script("second.txt", saveBlockScript("second block"))});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = blockNames(copy);
    EXPECT_TRUE(holds(names, "first block")) << "the first start's block is lost";
    EXPECT_TRUE(holds(names, "second block"));
    EXPECT_EQ(names.size(), shipped + 2);
}

TEST_F(DesktopGame, ADamagedSavedLibraryIsKeptAsideAndTheEditorStartsFromTheShippedOne) {
    fs::create_directories(path("writable"));
    const std::string copy = path("writable") + "/zelvor_levelDict.plist";
    writeFile(copy, "<plist><dict><key>blocks</key><array><dict>");
    const RunResult r = runHeadless(
        30, {"--scene", "editor", "--input", script("save.txt", saveBlockScript("mine"))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(copy + ".damaged-1"), "<plist><dict><key>blocks</key><array><dict>");
    const std::vector<std::string> names = blockNames(copy);
    EXPECT_TRUE(holds(names, "mine"));
    EXPECT_GT(names.size(), 1u) << "the shipped blocks come first";
    EXPECT_NE(r.err.find("damaged block library"), std::string::npos) << r.err;
}

}  // namespace
