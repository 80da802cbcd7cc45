// The screens a player meets around a run, played through the runner binary:
// the jump key on the start screen, the first run's hint, a new best, the
// pause menu, the quit question, the settings and the assist's slower runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RunnerE2E.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/UserDefault.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;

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

// Start on the thorn fixture, pause at the top of the first jump (score 4),
// then `then`.
std::string pausedAtFour(const std::string& then) {
    return "5 touch down 480 400\n6 touch up 480 400\n"
           "27 key down P\n28 key up P\n" +
           then;
}

TEST_F(RunnerE2E, ThePauseMenusWaysOutKeepTheRunsBest) {
    struct Case {
        const char* name;
        const char* then;   // input after the pause
        const char* scene;  // the scene at the end
        bool pausesAtOnce;  // a key P after the change pauses a run: no start screen
    };
    // At 960 x 640: restart, resume and home at 350, 480 and 610, 345 up;
    // the skins button in the bottom-right corner.
    const Case cases[] = {
        {"restart", "50 touch down 350 345\n51 touch up 350 345\n120 key down P\n121 key up P\n",
         "play", true},
        {"home", "50 touch down 610 345\n51 touch up 610 345\n150 key down P\n151 key up P\n",
         "play", false},
        {"shop", "50 touch down 901 59\n51 touch up 901 59\n", "shop", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path("writable"));
        const RunResult r = runHeadless(
            180, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
                  "--input", script("p.txt", pausedAtFour(c.then)), "--trace", path("p.jsonl"),
                  "--summary"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Json> trace = readTrace(path("p.jsonl"));
        ASSERT_FALSE(events(trace, "pause").empty());
        EXPECT_EQ(events(trace, "pause")[0]["frame"].number, 27);
        EXPECT_EQ(events(trace, "pause").size(), c.pausesAtOnce ? 2u : 1u);
        // (Behind the start screen the fixture's hero meets its thorn on its own.)
        if (std::string(c.name) != "home") {
            EXPECT_TRUE(events(trace, "gameover").empty());
        }
        EXPECT_EQ(events(trace, "jump").size(), 1u) << "no start-screen jump in a restart";
        const std::optional<Json> summary = summaryOf(r);
        ASSERT_TRUE(summary);
        EXPECT_EQ((*summary)["scene"].text, c.scene);
        EXPECT_EQ((*summary)["settings"]["highScore"].number, 4) << "the left run's height counts";
    }
}

TEST_F(RunnerE2E, ResumeGoesOnWithTheSameRun) {
    const RunResult r = runHeadless(
        120,
        {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"), "--input",
         script("p.txt", pausedAtFour("50 touch down 480 345\n51 touch up 480 345\n")), "--trace",
         path("p.jsonl"), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = readTrace(path("p.jsonl"));
    ASSERT_EQ(events(trace, "resume").size(), 1u);
    EXPECT_EQ(events(trace, "resume")[0]["frame"].number, 51);
    EXPECT_EQ(events(trace, "scene").size(), 1u) << "the same scene";
    // The hero goes on and meets the thorn, and the game over stores the best.
    EXPECT_EQ(events(trace, "gameover").size(), 1u);
}

TEST_F(RunnerE2E, EverySettingIsKeptAcrossAStart) {
    // At 960 x 640 the card is centred: its switches at x 670, rows at 468
    // (effects), 404 (music), 340 (reduced motion), 276 (ghost), 212 (name,
    // its box centred at 609) and 148 (game speed).
    const std::string taps =
        "20 touch down 40 600\n21 touch up 40 600\n"       // the gear
        "40 touch down 670 468\n41 touch up 670 468\n"     // effects off
        "50 touch down 670 404\n51 touch up 670 404\n"     // music off
        "60 touch down 670 340\n61 touch up 670 340\n"     // reduced motion on
        "70 touch down 670 276\n71 touch up 670 276\n"     // no ghost
        "80 touch down 609 212\n81 touch up 609 212\n"     // into the name box
        "85 text  Ann_1!?\n"                               // kept: "Ann_1"
        "100 touch down 670 148\n101 touch up 670 148\n"   // 90 %
        "120 touch down 670 148\n121 touch up 670 148\n"   // 80 %
        "140 touch down 100 320\n141 touch up 100 320\n";  // closed
    const RunResult r =
        runHeadless(150, {"--scene", "play", "--seed", "4", "--input", script("s.txt", taps)});
    ASSERT_EQ(r.status, 0) << r.err;
    // Another start reads them and changes nothing.
    const RunResult again = runHeadless(5, {"--scene", "play"});
    ASSERT_EQ(again.status, 0) << again.err;

    engine::AutoreleasePool pool;
    engine::UserDefault store(path("writable/"));
    EXPECT_FALSE(store.getBoolForKey("effectsOn", true));
    EXPECT_FALSE(store.getBoolForKey("musicOn", true));
    EXPECT_TRUE(store.getBoolForKey("reducedMotion", false));
    EXPECT_EQ(store.getIntegerForKey("gameSpeed", 0), 80);
    EXPECT_FALSE(store.getBoolForKey("ghostEnabled", true));
    EXPECT_EQ(store.getStringForKey("playerName", ""), "Ann_1");
    EXPECT_TRUE(store.getBoolForKey("enabledSounds", false)) << "the sound switch is its own";
}

TEST_F(RunnerE2E, AnAssistedRunIsKeptApartMarkedWithItsSpeedAndReplaysAtIt) {
    // A player with a normal best of 10 plays at 80 %.
    fs::create_directories(path("writable"));
    {
        engine::AutoreleasePool pool;
        engine::UserDefault store(path("writable/"));
        store.setIntegerForKey("highScore", 10);
        store.setIntegerForKey("gameSpeed", 80);
        ASSERT_TRUE(store.flush());
    }
    const std::string tap = script("tap.txt", "5 touch down 480 400\n6 touch up 480 400\n");
    const RunResult r = runHeadless(
        150, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
              "--input", tap, "--trace", path("a.jsonl"), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::optional<Json> summary = summaryOf(r);
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["settings"]["highScore"].number, 10) << "the normal best is untouched";
    EXPECT_EQ((*summary)["settings"]["assistHighScore"].number, 4);
    EXPECT_EQ((*summary)["settings"]["gameSpeed"].number, 80);
    // The same frames as at full speed: the thorn at frame 74 with 4.
    const std::vector<Json> over = events(readTrace(path("a.jsonl")), "gameover");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0]["frame"].number, 74);
    EXPECT_EQ(over[0]["score"].number, 4);

    EXPECT_FALSE(fs::exists(path("writable/best-run.txt"))) << "never kept as a normal run";
    const std::string record = readFile(path("writable/best-assist-run.txt"));
    ASSERT_FALSE(record.empty());
    EXPECT_NE(record.find("\n# speed: 80\n"), std::string::npos) << record;
    EXPECT_NE(record.find("gameSpeed 80, assistHighScore 0"), std::string::npos) << record;

    // The replay sets the speed up again and plays the same run.
    const RunResult replay =
        run({"--headless", "--resources", ZELVOR_TEST_RESOURCES, "--library",
             fixture("runner_thorn.plist"), "--replay", path("writable/best-assist-run.txt"),
             "--trace", path("b.jsonl"), "--summary"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    summary = summaryOf(replay);
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["settings"]["gameSpeed"].number, 80);
    EXPECT_EQ((*summary)["settings"]["assistHighScore"].number, 4);
    EXPECT_EQ(readFile(path("b.jsonl")).substr(0, 2000), readFile(path("a.jsonl")).substr(0, 2000));
}

TEST_F(RunnerE2E, TheKeptRunSaysWhereItStartsInItsSession) {
    // A first run paused at 3 and restarted (a best of 3), then a second run
    // that reaches 4: the record keeps the whole session and says that the
    // kept run began with the restart.
    const std::string taps =
        "5 touch down 480 400\n6 touch up 480 400\n15 key down P\n16 key up P\n"
        "30 touch down 350 345\n31 touch up 350 345\n"
        "60 touch down 480 400\n61 touch up 480 400\n";
    const RunResult r = runHeadless(
        200, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
              "--input", script("two.txt", taps), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Json> summary = summaryOf(r);
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["settings"]["highScore"].number, 4);
    const std::string record = readFile(path("writable/best-run.txt"));
    EXPECT_NE(record.find("# zelvor best run: score 4"), std::string::npos) << record;
    EXPECT_NE(record.find("\n# run starts: 31\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\n6 touch up 480 400\n"), std::string::npos)
        << "from the session's start";

    // It replays as it was, with the mark of a replay on the play screen.
    const RunResult replay = run({"--headless", "--resources", ZELVOR_TEST_RESOURCES, "--library",
                                  fixture("runner_thorn.plist"), "--replay",
                                  path("writable/best-run.txt"), "--summary"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const std::optional<Json> again = summaryOf(replay);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["settings"]["highScore"].number, 4);
}

}  // namespace
