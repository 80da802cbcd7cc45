// End-to-end runs of the game binary as a headless runner: scripted input
// reaching the game through the engine's queue, the jump arc and a death in the
// trace, replays with a seed, the summary, the screenshot, and every kind of
// bad input stopping the run before its first frame.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "RunnerE2E.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/render/Image.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;

// The tap that starts a run: down and up on the start overlay's open area.
constexpr const char* kStartTap =
    "# start the run\n"
    "5 touch down 480 400\n"
    "6 touch up 480 400\n";

// One tap at frames 5 and 6 must start the run and make the hero jump, and the rest of the test
// compares the trace with the jump worked out by hand.
TEST_F(RunnerE2E, TapStartsTheRunAndTheTraceShowsTheJumpArc) {
    const RunResult r = runHeadless(
        60, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
             "--input", script("tap.txt", kStartTap), "--trace", path("t.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = readTrace(path("t.jsonl"));
    const std::map<long, Json> frames = frameLines(trace);
    ASSERT_EQ(frames.size(), 60u);
    // Sixty entries and one for each number from 1 to 60 leave no room for a gap or for a stray
    // frame 0 or 61.
    for (long f = 1; f <= 60; ++f)
        ASSERT_EQ(frames.count(f), 1u) << "no line for frame " << f;

    // Events come before their own frame's line.
    long lastFrame = 0;
    // The trace mixes event lines and frame lines, and both carry a frame number. An event of
    // frame 6 has to appear while the last frame line seen is still that of frame 5, so its number
    // must be greater than lastFrame.
    for (const Json& j : trace) {
        const long f = static_cast<long>(j["frame"].number);
        if (j.has("event")) {
            EXPECT_GT(f, lastFrame) << "event after its frame's line";
        } else {
            lastFrame = f;
        }
    }

    const std::vector<Json> jumps = events(trace, "jump");
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0]["speed"].number, 11);
    // Everything below is counted from the jump's own frame, so the arc checks still hold if the
    // frame of the jump is changed.
    const long j = static_cast<long>(jumps[0]["frame"].number);
    // The overlay's tap takes effect when the finger lifts.
    EXPECT_EQ(j, 6);

    // Standing before, then 10.5, 10, ... 0.5 up in the next 21 frames: gravity
    // comes before each move.
    const Json& before = frames.at(j - 1)["hero"];
    // The hero must be there before its members are read; an ASSERT stops the test at this point
    // if the trace has null.
    ASSERT_FALSE(before.isNull());
    EXPECT_TRUE(before["onGround"].b);
    EXPECT_EQ(before["speedY"].number, 0);
    double y = before["y"].number;
    // With i from 0 to 20 the expected speed runs from 11 - 0.5 = 10.5 down to 11 - 10.5 = 0.5.
    // The frame of the jump already has its first share of gravity, so 11 itself never shows up as
    // speedY.
    for (int i = 0; i <= 20; ++i) {
        const Json& hero = frames.at(j + i)["hero"];
        const double speed = 11 - 0.5 * (i + 1);
        EXPECT_EQ(hero["speedY"].number, speed) << "frame " << j + i;
        // The step in height must equal the speed of the same frame, which is what tells "gravity,
        // then move" from the reverse order. Multiples of 0.5 are exact in binary, so no tolerance
        // is needed.
        EXPECT_EQ(hero["y"].number - y, speed) << "frame " << j + i;
        EXPECT_FALSE(hero["onGround"].b) << "frame " << j + i;
        y = hero["y"].number;
    }
    // The 21 speeds add up to 21 * (10.5 + 0.5) / 2 = 115.5.
    EXPECT_EQ(y - before["y"].number, 115.5);
    // By the same rule the speed at j + 21 is exactly 0, so j + 22 is the first frame where it is
    // below zero.
    EXPECT_LT(frames.at(j + 22)["hero"]["speedY"].number, 0) << "falling after the top";
    // The score follows the height: trunc(115.5 / 25) at the top.
    EXPECT_EQ(frames.at(j + 21)["score"].number, 4);
    // The view keeps the hero at half the window's height.
    EXPECT_EQ(frames.at(j + 10)["camera"].number, 320 - frames.at(j + 10)["hero"]["y"].number);
}

TEST_F(RunnerE2E, ScriptedDeathOnAThornWritesTheHighScoreSeenInTheSummary) {
    const std::string tap = script("tap.txt", kStartTap);
    // The run has to be long enough for the jump, the landing and the way to the thorn; 150 frames
    // leave room after the death to check that it lasts.
    const RunResult r = runHeadless(
        150, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
              "--input", tap, "--trace", path("t.jsonl"), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = readTrace(path("t.jsonl"));
    const std::vector<Json> dead = events(trace, "dead");
    const std::vector<Json> over = events(trace, "gameover");
    ASSERT_EQ(dead.size(), 1u);
    ASSERT_EQ(over.size(), 1u);
    const long deathFrame = static_cast<long>(dead[0]["frame"].number);
    // The rise takes frames 6 to 26, and with the same gravity the hero is back at its starting
    // height at frame 48. A death after 50 is therefore one on the ground and not in the air.
    EXPECT_GT(deathFrame, 50) << "after landing from the jump";
    EXPECT_EQ(over[0]["frame"].number, deathFrame);
    // The score is still 4 although the hero has come down again, so it keeps the greatest height
    // and does not follow the fall.
    EXPECT_EQ(over[0]["score"].number, 4);
    const std::map<long, Json> frames = frameLines(trace);
    // The flag must change exactly in the frame of the event: false one frame earlier, true in it,
    // and still true in the last frame.
    EXPECT_FALSE(frames.at(deathFrame - 1)["hero"]["dead"].b);
    EXPECT_TRUE(frames.at(deathFrame)["hero"]["dead"].b);
    EXPECT_TRUE(frames.at(150)["hero"]["dead"].b);
    EXPECT_LT(frames.at(deathFrame)["hero"]["x"].number, 700) << "stopped at the thorn";

    std::optional<Json> summary = summaryOf(r);
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["frames"].number, 150);
    EXPECT_EQ((*summary)["scene"].text, "play");
    EXPECT_EQ((*summary)["score"].number, 4);
    EXPECT_EQ((*summary)["settings"]["highScore"].number, 4);

    // The best score is stored: a later run that never starts still reads it.
    const RunResult again = runHeadless(5, {"--scene", "play", "--summary"});
    ASSERT_EQ(again.status, 0) << again.err;
    summary = summaryOf(again);
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["score"].number, 0);
    EXPECT_EQ((*summary)["settings"]["highScore"].number, 4);
}

TEST_F(RunnerE2E, DrawingEveryFrameIsTimedAndLeavesTheRunAsItWas) {
    const std::string tap = script("tap.txt", kStartTap);
    // The three runs share every argument but the extra flag and the trace's name, so a difference
    // between their traces can be put down to that flag.
    auto thornRun = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {
            "--scene", "play", "--seed",  "1",        "--library", fixture("runner_thorn.plist"),
            "--input", tap,    "--trace", path(name), "--summary"};
        args.insert(args.end(), more.begin(), more.end());
        // The folder is emptied before each run, since a high score stored by one run would
        // otherwise be there when the next one starts.
        fs::remove_all(path("writable"));
        return runHeadless(150, args);
    };
    const RunResult plain = thornRun("plain.jsonl", {});
    const RunResult drawn = thornRun("drawn.jsonl", {"--draw-every-frame"});
    // This run is there for its timing figures. Its trace is not compared with the others, because
    // the autopilot is meant to act on the game.
    const RunResult piloted = thornRun("pilot.jsonl", {"--autopilot"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    ASSERT_EQ(piloted.status, 0) << piloted.err;
    EXPECT_EQ(readFile(path("plain.jsonl")), readFile(path("drawn.jsonl")))
        << "drawing must not change what the game does";

    std::optional<Json> s = summaryOf(plain);
    ASSERT_TRUE(s);
    const Json& t = (*s)["timing"];
    EXPECT_GT(t["stepUsMean"].number, 0);
    // The 99th percentile of 150 steps is rank 149, so one very slow step lies above it and raises
    // the mean but not the percentile. Half the mean is a bound that such a hiccup does not easily
    // break.
    EXPECT_GE(t["stepUsP99"].number, t["stepUsMean"].number * 0.5);
    // A headless run does not draw by itself, so these figures must be null and not 0, which would
    // read as a very fast draw.
    EXPECT_TRUE(t["drawMsMedian"].isNull()) << "nothing drawn";
    EXPECT_TRUE(t["drawMsP99"].isNull());
    EXPECT_TRUE(t["drawCallsMax"].isNull());
    EXPECT_TRUE(t["autopilotUsMean"].isNull());

    s = summaryOf(drawn);
    ASSERT_TRUE(s);
    const Json& d = (*s)["timing"];
    EXPECT_GT(d["drawMsMedian"].number, 0);
    // Both figures are ranks in the same sorted list, so this order holds however slow the machine
    // is.
    EXPECT_GE(d["drawMsP99"].number, d["drawMsMedian"].number);
    EXPECT_GE(d["drawCallsMax"].number, 1);
    EXPECT_TRUE(d["autopilotUsMean"].isNull());

    s = summaryOf(piloted);
    ASSERT_TRUE(s);
    // Autopilot time is reported without any drawing, so the two kinds of timing do not depend on
    // each other.
    EXPECT_GT((*s)["timing"]["autopilotUsMean"].number, 0);
    EXPECT_TRUE((*s)["timing"]["drawMsMedian"].isNull());
}

TEST_F(RunnerE2E, ABigWindowDrawsTheSplashAndMenuInNoMoreCallsThanASmallOne) {
    // The splash's fade into the menu: the menu's labels are wider at 2048
    // than at 1136, and must still share the calls of the smaller pictures.
    auto mostCalls = [&](const std::string& window) {
        // Stored settings are removed first, so both window sizes start from the same state and
        // the window is the one thing that differs.
        fs::remove_all(path("writable"));
        const RunResult r = runHeadless(
            110, {"--seed", "7", "--window", window, "--draw-every-frame", "--summary"});
        // This is an EXPECT because googletest's ASSERT macros return without a value and do not
        // compile in a lambda that returns a number.
        EXPECT_EQ(r.status, 0) << r.err;
        std::optional<Json> s = summaryOf(r);
        // The summary has the largest number of draw calls of any single frame, so one costly
        // frame is enough to raise it. The -1 for a missing summary fails the check for at least 1
        // below.
        return s ? (*s)["timing"]["drawCallsMax"].number : -1.0;
    };
    const double small = mostCalls("1136x640");
    EXPECT_GE(small, 1);
    EXPECT_LE(mostCalls("2048x1536"), small);
}

TEST_F(RunnerE2E, TheSameSeedReplaysTheSameRun) {
    // Every run from a fresh writable folder, so nothing carries over.
    auto replay = [&](const std::string& seed, const std::string& name) {
        // The arguments are spelled out here instead of using runHeadless, so that each replay can
        // have a writable folder named after its own trace.
        const RunResult r =
            run({"--headless", "--frames", "90", "--resources", ZELVOR_TEST_RESOURCES, "--writable",
                 path("w-" + name), "--scene", "play", "--seed", seed, "--library",
                 fixture("runner_blocks.plist"), "--input", script("tap.txt", kStartTap), "--trace",
                 path(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> order;
        // Each placed block becomes one string such as "name mirrored at 120", so that comparing
        // two lists covers the order, the mirroring and the height at once. The height is cut to a
        // whole number.
        for (const Json& b : events(readTrace(path(name)), "block")) {
            order.push_back(b["name"].text + (b["mirrored"].b ? " mirrored" : "") + " at " +
                            std::to_string(static_cast<int>(b["y"].number)));
        }
        return order;
    };
    const std::vector<std::string> first = replay("7", "a.jsonl");
    const std::vector<std::string> second = replay("7", "b.jsonl");
    const std::vector<std::string> other = replay("8", "c.jsonl");

    // This is an ASSERT because the loop at the end indexes the first eight entries.
    ASSERT_GE(first.size(), 8u) << "the low blocks fill the first screen";
    EXPECT_EQ(first, second);
    // The list above covers blocks alone; comparing the files also catches a difference in the
    // hero, the score or any other event.
    EXPECT_EQ(readFile(path("a.jsonl")), readFile(path("b.jsonl"))) << "byte for byte";
    // The lists need to differ in just one entry, be it order, mirroring or height. A change to
    // how the seed is used could in principle make 7 and 8 agree, and other seeds would then be
    // needed here.
    EXPECT_NE(first, other) << "another seed, another shuffle";

    // The first eight are the library's eight blocks, each once.
    std::set<std::string> names;
    // The name ends at the first space, which works as long as no block in this library has a
    // space in its name. Eight different names among eight entries mean that none came twice.
    for (size_t i = 0; i < 8; ++i)
        names.insert(first[i].substr(0, first[i].find(' ')));
    EXPECT_EQ(names.size(), 8u);
}

TEST_F(RunnerE2E, ScriptedInputTakesTheWindowsPathToButtonsAndKeys) {
    // The sound toggle sits in the start overlay's bottom-left corner.
    const RunResult r = runHeadless(
        20, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
             "--input", script("sound.txt", "5 touch down 58 58\n6 touch up 58 58\n"), "--trace",
             path("s.jsonl"), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::optional<Json> summary = summaryOf(r);
    ASSERT_TRUE(summary);
    EXPECT_FALSE((*summary)["settings"]["enabledSounds"].b) << "the toggle was pressed";
    const std::vector<Json> sounds = events(readTrace(path("s.jsonl")), "sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["file"].text, "sounds/miniButton.wav");
    // The sound belongs to frame 6, when the finger lifts, and not to frame 5, when it goes down.
    EXPECT_EQ(sounds[0]["frame"].number, 6);
    EXPECT_TRUE(events(readTrace(path("s.jsonl")), "jump").empty()) << "the button took the tap";

    // The jump key makes the hero jump in the frame it goes down.
    const RunResult k = runHeadless(
        10,
        {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"), "--input",
         script("key.txt", "4 key down W\n5 key up W\n"), "--trace", path("k.jsonl")});
    ASSERT_EQ(k.status, 0) << k.err;
    const std::vector<Json> jumps = events(readTrace(path("k.jsonl")), "jump");
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0]["frame"].number, 4);
}

TEST_F(RunnerE2E, EachSceneIsNamedAndTheSplashHandsOverToPlay) {
    // The three flags say which values the frame line must have as non-null in that scene. The
    // editor has a camera but no hero and no score.
    struct Case {
        std::string scene;
        bool hero, score, camera;
    };
    const std::vector<Case> cases = {
        {"splash", false, false, false},
        {"play", true, true, true},
        {"shop", false, false, false},
        {"editor", false, false, true},
    };
    for (const Case& c : cases) {
        const std::string trace = path(c.scene + ".jsonl");
        const RunResult r = runHeadless(3, {"--scene", c.scene, "--seed", "1", "--trace", trace});
        ASSERT_EQ(r.status, 0) << c.scene << ": " << r.err;
        const std::vector<Json> t = readTrace(trace);
        const std::vector<Json> scenes = events(t, "scene");
        // A second scene event would mean that the game passed through another scene, such as the
        // splash, on its way to the one asked for.
        ASSERT_EQ(scenes.size(), 1u) << c.scene << ": only the first scene starts";
        EXPECT_EQ(scenes[0]["name"].text, c.scene);
        EXPECT_EQ(scenes[0]["frame"].number, 1);
        // The line is copied and not held by reference, because the map it comes from is a
        // temporary that is gone at the end of the statement.
        const Json line = frameLines(t).at(3);
        EXPECT_EQ(line["scene"].text, c.scene);
        EXPECT_EQ(!line["hero"].isNull(), c.hero) << c.scene;
        EXPECT_EQ(!line["score"].isNull(), c.score) << c.scene;
        EXPECT_EQ(!line["camera"].isNull(), c.camera) << c.scene;
    }

    // From the splash: 1 s of splash, a 1 s fade, then play.
    const RunResult r = runHeadless(150, {"--seed", "1", "--trace", path("flow.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> t = readTrace(path("flow.jsonl"));
    const std::vector<Json> scenes = events(t, "scene");
    // The fade shows up as "transition" in the frame lines but has no scene event of its own, so
    // two events are expected and not three.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0]["name"].text, "splash");
    EXPECT_EQ(scenes[1]["name"].text, "play");
    const std::map<long, Json> frames = frameLines(t);
    const long playFrame = static_cast<long>(scenes[1]["frame"].number);
    // These two checks pin the switch to the frame of the event itself: the line before it still
    // says transition.
    EXPECT_EQ(frames.at(playFrame - 1)["scene"].text, "transition");
    EXPECT_EQ(frames.at(playFrame)["scene"].text, "play");
    EXPECT_EQ(frames.at(30)["scene"].text, "splash");
    EXPECT_EQ(events(t, "host").size(), 1u) << "one showAd";
    EXPECT_EQ(events(t, "host")[0]["method"].text, "showAd");
}

TEST_F(RunnerE2E, SummaryReportsTheDesignSizeAndScale) {
    struct Case {
        std::string window;
        double w, h, k;
    };
    // The 1280x720 row shows that the design size need not be the window's size, and 2048x1536 is
    // the row where the scale is 2.
    const std::vector<Case> cases = {
        {"960x640", 960, 640, 1},
        {"1280x720", 1136, 640, 1},  // unlisted widths are stretched over 1136 x 640
        {"2048x1536", 2048, 1536, 2},
    };
    for (const Case& c : cases) {
        const RunResult r = runHeadless(2, {"--window", c.window, "--summary"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::optional<Json> s = summaryOf(r);
        ASSERT_TRUE(s) << r.out;
        EXPECT_EQ((*s)["frames"].number, 2);
        EXPECT_EQ((*s)["design"]["w"].number, c.w) << c.window;
        EXPECT_EQ((*s)["design"]["h"].number, c.h) << c.window;
        EXPECT_EQ((*s)["k"].number, c.k) << c.window;
        EXPECT_EQ((*s)["scene"].text, "splash");
        // The splash keeps no score, so the value is null, where a play scene that has not started
        // reports 0.
        EXPECT_TRUE((*s)["score"].isNull());
        const Json& settings = (*s)["settings"];
        EXPECT_EQ(settings["countDiamonds"].number, 0);
        EXPECT_EQ(settings["highScore"].number, 0);
        EXPECT_TRUE(settings["enabledSounds"].b);
        EXPECT_EQ(settings["currentSkin"].text, "hero1");
        // The time depends on the machine, so the test can ask for no more than a number that is
        // not negative.
        EXPECT_GE((*s)["wallSeconds"].number, 0);
    }
}

TEST_F(RunnerE2E, ScreenshotIsTheLastFrameAtTheWindowSize) {
    const RunResult r = runHeadless(30, {"--window", "1136x640", "--scene", "play", "--seed", "1",
                                         "--screenshot", path("shot.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    engine::SdlAssetDecoder decoder;
    engine::Image image;
    std::string error;
    // The PNG is read back through the engine's decoder, so a damaged file fails here and not just
    // one of the wrong size.
    ASSERT_TRUE(decoder.decodeImage(path("shot.png"), image, error)) << error;
    EXPECT_EQ(image.width, 1136);
    EXPECT_EQ(image.height, 640);
    // A drawn frame, not an empty surface: the play scene has many colours.
    std::set<uint32_t> colours;
    // Every eighth pixel both ways gives 142 * 80 = 11360 samples, plenty to judge the picture
    // without walking all of it.
    for (int y = 0; y < image.height; y += 8) {
        for (int x = 0; x < image.width; x += 8) {
            const uint8_t* p = image.pixel(x, y);
            // Red, green and blue are packed into one number, so equal colours fall together in
            // the set; the fourth byte is left out.
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    // A surface filled with a single colour would give a set of one.
    EXPECT_GT(colours.size(), 20u);
}

TEST_F(RunnerE2E, BadInputStopsBeforeTheFirstFrameWithOneLineAndStatusTwo) {
    // All cases that pass a trace use this one path, so a file left there by any of them is
    // noticed in the check that ends each round.
    const std::string trace = path("never.jsonl");
    const std::string malformed = script("bad.txt", "# fine\n3 touch down 10\n");
    const std::string badKey = script("key.txt", "2 key down W\n3 key up W\n4 key down TAB\n");
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::vector<std::string> expected;  // all in the message
    };
    // These arguments form a complete, valid run, so what each case adds is the one reason for its
    // failure.
    const std::vector<std::string> headless = {"--headless", "--frames",   "5",      "--trace",
                                               trace,        "--writable", path("w")};
    // The base list is copied and then extended, so no case sees the arguments of another.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = headless;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // "headless without frames" cannot use the helper, because the base list already has --frames.
    // Each expected part must be in the message: the flag, and mostly also the file, the line or
    // the reason.
    const std::vector<Case> cases = {
        {"unknown flag", with({"--speed", "2"}), {"unknown flag '--speed'"}},
        {"bad window", with({"--window", "960by640"}), {"--window", "'960by640'"}},
        {"headless without frames", {"--headless", "--trace", trace}, {"--headless", "--frames"}},
        {"missing input file",
         with({"--input", path("nope.txt")}),
         {"--input", "nope.txt", "cannot read it"}},
        {"malformed input line",
         with({"--input", malformed}),
         {"--input", "line 2", "touch needs two coordinates", "'3 touch down 10'"}},
        {"unknown key name",
         with({"--input", badKey}),
         {"--input", "line 3", "unknown key name 'TAB'"}},
        {"unreadable library",
         with({"--library", fixture("runner_broken.plist")}),
         {"--library", "runner_broken.plist", "not a readable property list"}},
        {"missing library", with({"--library", path("none.plist")}), {"--library", "cannot read"}},
        {"library is a folder", with({"--library", dir_}), {"--library", "a folder"}},
        {"library without blocks",
         with({"--library", fixture("zelvor_skins.plist")}),
         {"--library", "no \"blocks\" array"}},
        {"missing resources", with({"--resources", path("nothing")}), {"--resources"}},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        // Status 2 is the answer for every kind of bad input in this table, whether it is the
        // command line or a file that it names.
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        const std::vector<std::string> errLines = lines(r.err);
        ASSERT_EQ(errLines.size(), 1u) << c.what << ": one line, got:\n" << r.err;
        EXPECT_EQ(errLines[0].rfind("zelvor: ", 0), 0u) << errLines[0];
        for (const std::string& e : c.expected) {
            EXPECT_NE(errLines[0].find(e), std::string::npos)
                << c.what << ": " << errLines[0] << "\nwanted: " << e;
        }
        // Errors belong on stderr; a script that reads the summary from stdout must find nothing
        // there after a refused run.
        EXPECT_TRUE(r.out.empty()) << c.what;
        EXPECT_FALSE(fs::exists(trace)) << c.what << ": nothing ran, nothing was written";
    }
}

TEST_F(RunnerE2E, AWindowRunTakesTheSameScriptAndWritesItsLastFrame) {
    // SDL's dummy video driver: a real window run, with nothing on a screen.
    const RunResult r =
        run({"--frames", "30", "--scene", "play", "--seed", "1", "--resources",
             ZELVOR_TEST_RESOURCES, "--writable", path("writable"), "--library",
             fixture("runner_thorn.plist"), "--input", script("tap.txt", kStartTap), "--screenshot",
             path("win.png"), "--summary", "--trace", path("win.jsonl")},
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without a display the runner falls back to a headless demo. That the words are absent shows
    // this run really had a window, and the comparison below is not headless against headless.
    EXPECT_EQ(r.err.find("headless demo"), std::string::npos) << r.err;
    // The window's trace is the headless one, line for line.
    const RunResult headless =
        run({"--headless", "--frames", "30", "--scene", "play", "--seed", "1", "--resources",
             ZELVOR_TEST_RESOURCES, "--writable", path("writable2"), "--library",
             fixture("runner_thorn.plist"), "--input", script("tap2.txt", kStartTap), "--trace",
             path("headless.jsonl")});
    ASSERT_EQ(headless.status, 0) << headless.err;
    const std::string windowTrace = readFile(path("win.jsonl"));
    // The line counts are compared first, so a failure tells a run of another length from one with
    // other contents.
    EXPECT_EQ(lines(windowTrace).size(), lines(readFile(path("headless.jsonl"))).size());
    EXPECT_EQ(windowTrace, readFile(path("headless.jsonl")));
    std::optional<Json> s = summaryOf(r);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["frames"].number, 30);
    EXPECT_EQ((*s)["scene"].text, "play");
    // The jump starts in frame 6 and reaches its top of 115.5 in frame 26, so the score of 4 is
    // there before the run ends at frame 30.
    EXPECT_EQ((*s)["score"].number, 4) << "the scripted tap jumped, as headless";
    engine::SdlAssetDecoder decoder;
    engine::Image image;
    std::string error;
    ASSERT_TRUE(decoder.decodeImage(path("win.png"), image, error)) << error;
    // No --window is given, so the picture must have the default size of 960 by 640.
    EXPECT_EQ(image.width, 960);
    EXPECT_EQ(image.height, 640);
}

TEST_F(RunnerE2E, WithoutADisplayAShortHeadlessDemoRunsInstead) {
    // The driver name does not exist, so SDL cannot open a display. The run must still end with
    // status 0, because falling back to the demo is not an error.
    const RunResult r = run(
        {"--frames", "20", "--resources", ZELVOR_TEST_RESOURCES, "--writable", path("writable")},
        {"SDL_VIDEODRIVER=no-such-driver"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t saying = 0;
    std::string where;
    for (const std::string& line : lines(r.err)) {
        if (line.find("no display") != std::string::npos) {
            ++saying;
            // The message must repeat the 20 from the command line, which shows that the demo
            // keeps the length that was asked for.
            EXPECT_NE(line.find("20-frame headless demo instead"), std::string::npos) << line;
        }
        const std::string tell = "zelvor: the demo's last frame is in ";
        // The rest of the line is taken as the path, so the test can then check that the file the
        // user is told about really exists.
        if (line.rfind(tell, 0) == 0)
            where = line.substr(tell.size());
    }
    EXPECT_EQ(saying, 1u) << "said once:\n" << r.err;
    EXPECT_EQ(where, path("writable") + "/headless-demo.png");
    EXPECT_TRUE(fs::exists(where)) << r.err;
}

TEST_F(RunnerE2E, HelpListsTheFlags) {
    // Help goes to stdout with status 0 and leaves stderr empty, so it can be piped like any other
    // output and does not look like a failure.
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* flag :
         {"--window", "--headless", "--frames", "--scene", "--library", "--resources", "--writable",
          "--seed", "--input", "--trace", "--screenshot", "--summary"}) {
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
    }
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(RunnerE2E, SpecialHugeAndOverfullFilesAreRefusedWithOneLine) {
    // Each once ate the machine's memory, aborted or blocked forever.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // 16 << 20 is 16777216 bytes, and the extra one puts the file just over the limit. The stream
    // is a temporary and closes at the end of the statement, so the file is complete before the
    // runner opens it.
    std::ofstream(path("huge.plist")) << std::string((16u << 20) + 1, ' ');
    std::string many = "<plist><dict><key>blocks</key><array>";
    // 10001 empty entries are one more than allowed. At 7 bytes each they take about 70 kB, far
    // below the size limit, so it has to be the count that refuses this file.
    for (int i = 0; i < 10001; ++i)
        many += "<dict/>";
    std::ofstream(path("many.plist")) << many + "</array></dict></plist>";
    struct Case {
        std::string flag, file, expected;
    };
    // /dev/zero never ends, and opening a pipe for reading blocks until someone opens it for
    // writing. Both have to be recognised by their kind before any reading starts.
    const Case cases[] = {
        {"--library", "/dev/zero", "not a regular file"},
        {"--library", path("fifo"), "not a regular file"},
        {"--library", path("huge.plist"), "larger than 16 MiB"},
        {"--library", path("many.plist"), "10001 blocks, more than 10000"},
        {"--input", "/dev/zero", "not a regular file"},
        {"--input", path("fifo"), "not a regular file"},
    };
    for (const Case& c : cases) {
        const RunResult r = runHeadless(5, {c.flag, c.file});
        EXPECT_EQ(r.status, 2) << c.file << "\n" << r.err;
        const std::vector<std::string> errLines = lines(r.err);
        ASSERT_EQ(errLines.size(), 1u) << r.err;
        // The message is checked as one piece, flag, quoted file and reason, so the parts must
        // also come in that order.
        EXPECT_NE(errLines[0].find(c.flag + " '" + c.file + "': " + c.expected), std::string::npos)
            << errLines[0];
    }
}

TEST_F(RunnerE2E, AScreenshotThatCannotBeWrittenFailsTheRun) {
    // The PNG writer once reported success on a full disk.
    for (const std::string& target : {std::string("/dev/full"), path("no/such/folder/x.png")}) {
        const RunResult r = runHeadless(3, {"--scene", "play", "--screenshot", target});
        // Unlike bad input, this failure comes after the frames have run, and the test asks for
        // any status but 0.
        EXPECT_NE(r.status, 0) << target;
        EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    }
    // A writer that renames a finished temporary file onto its target could put a regular file in
    // the device's place. The device must still be what it was.
    EXPECT_TRUE(fs::exists("/dev/full") && !fs::is_regular_file("/dev/full"));
    const RunResult good = runHeadless(3, {"--scene", "play", "--screenshot", path("shot.png")});
    EXPECT_EQ(good.status, 0) << good.err;
    // The size is a rough lower bound that tells a real picture from an empty or barely started
    // file.
    EXPECT_GT(fs::file_size(path("shot.png")), 1000u);
    // Neither the failed runs nor the good one may leave a temporary file behind. The iterator
    // looks at this folder itself and does not go into the ones below it.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
