// The screens a player meets around a run, played through the runner binary:
// the jump key on the start screen, the first run's hint, a new best, the
// pause menu, the quit question, the settings and the assist's slower runs.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RunnerE2E.h"

namespace {

using namespace runner_e2e;

TEST_F(RunnerE2E, TheJumpKeyOnTheStartScreenStartsAVisibleRun) {
    // W on the start screen, then P: a run that started pauses; one hidden
    // under the start menu would not.
    const RunResult r =
        runHeadless(734, {"--scene", "play", "--seed", "301", "--input",
                          script("w.txt", "5 key down W\n6 key up W\n60 key down P\n61 key up P\n"),
                          "--trace", path("w.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = readTrace(path("w.jsonl"));
    const std::vector<Json> jumps = events(trace, "jump");
    ASSERT_FALSE(jumps.empty());
    EXPECT_EQ(jumps[0]["frame"].number, 5);
    const std::vector<Json> paused = events(trace, "pause");
    ASSERT_EQ(paused.size(), 1u) << "the run is a real one: P pauses it";
    EXPECT_EQ(paused[0]["frame"].number, 60);
    EXPECT_TRUE(events(trace, "gameover").empty()) << "paused, the hero waits";
}

}  // namespace
