// The game as a desktop player meets it, through the binary: the window's
// keys, pause and resume in the trace, the program's flags, and the faults
// players ran into.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunnerE2E.h"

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

}  // namespace
