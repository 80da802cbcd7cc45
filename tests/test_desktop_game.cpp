// The game as a desktop player meets it, through the binary: the window's
// keys, pause and resume in the trace, the program's flags, and the faults
// players ran into.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RunnerE2E.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlWindowState.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/RefPtr.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/data/Value.h"
#include "engine/render/Image.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;

// Scripted taps and keys with a fixed seed are fed to the built game, and each run is judged by
// what it leaves behind: exit status, output, trace, summary, screenshot and files in its writable
// folder. The fixture's helpers write the script, start the process and read the results back, and
// the small functions between the tests reduce a trace or a plist to frames or names that compare
// directly. Runs within one test share a folder, so their order matters wherever one leaves a
// setting or a library for the next. The window state tests start no process and call the engine's
// functions directly.
class DesktopGame : public RunnerE2E {};

// The tap that starts a run on the start overlay.
constexpr const char* kStartTap =
    "5 touch down 480 400\n"
    "6 touch up 480 400\n";

TEST_F(DesktopGame, AWindowRunWritesTheTraceAHeadlessRunWrites) {
    // Both run their frames through the same host session: the same seed
    // and input give the same bytes, the launch's scene included.
    const std::string input = std::string(kStartTap) +
                              "40 touch down 480 400\n"
                              "41 touch up 480 400\n"
                              "90 key down W\n"
                              "91 key up W\n";
    // The loop's runs reuse the same folders, but the two sides keep apart: headless runs save
    // under "writable", window runs under "window". Neither can read the other's saves.
    for (const std::string scene : {"splash", "play"}) {
        SCOPED_TRACE(scene);
        // These arguments go to both runs unchanged, so a difference between the traces can only
        // come from the way the game was run.
        const std::vector<std::string> args = {"--scene",   scene,
                                               "--seed",    "3",
                                               "--library", fixture("runner_thorn.plist"),
                                               "--input",   script("in.txt", input)};
        std::vector<std::string> headless = args;
        headless.insert(headless.end(), {"--trace", path("h.jsonl")});
        ASSERT_EQ(runHeadless(120, headless).status, 0);
        std::vector<std::string> window = {"--frames",     "120",          "--window",
                                           "960x640",      "--resources",  ZELVOR_TEST_RESOURCES,
                                           "--writable",   path("window"), "--trace",
                                           path("w.jsonl")};
        window.insert(window.end(), args.begin(), args.end());
        // SDL's dummy drivers stand in for a display and a sound device, so the window path runs
        // on a machine that has neither.
        const RunResult r = run(window, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string want = readFile(path("h.jsonl"));
        // Two empty traces would compare equal as well, so the reference has to hold something
        // first.
        EXPECT_GT(want.size(), 0u);
        EXPECT_EQ(readFile(path("w.jsonl")), want);
    }
}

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
    // Exactly one game over is needed: over[0] is read next, and a second one would leave the
    // death frame ambiguous.
    ASSERT_EQ(over.size(), 1u);
    // Taken from the trace rather than fixed at 74, so the checks below follow the real death
    // frame if the hero's speed or the thorn's place changes.
    const double deathFrame = over[0]["frame"].number;
    // The comparison is strict, so a jump on the death frame itself fails too. With the script
    // above, only the presses from frame 100 on could cause a late one.
    for (const Json& jump : events(trace, "jump")) {
        EXPECT_LT(jump["frame"].number, deathFrame) << "a jump after the game over";
    }
    // The sound is checked apart from the jump event, since it could be played without one. Other
    // sounds after the death are allowed.
    for (const Json& sound : events(trace, "sound")) {
        if (sound["frame"].number > deathFrame) {
            EXPECT_NE(sound["file"].text, "sounds/cartoon019.mp3") << "the jump sound after death";
        }
    }
    // Frame 150 is the last one asked for. Were it missing from the trace, at() would throw and
    // the test would fail instead of reading an empty line.
    const Json last = frameLines(trace).at(150);
    EXPECT_TRUE(last["hero"]["dead"].b);
    EXPECT_EQ(last["hero"]["speedY"].number, 0);
}

// Frames of the events called `name`, after the first frame (where the
// chosen scene starts).
std::vector<long> eventFrames(const std::vector<Json>& trace, const std::string& name) {
    // Frames keep the trace's order, and duplicates stay in, so a caller that compares the whole
    // vector also notices an event that came twice.
    std::vector<long> out;
    for (const Json& e : events(trace, name))
        if (e["frame"].number > 1)
            out.push_back(static_cast<long>(e["frame"].number));
    return out;
}

TEST_F(DesktopGame, EveryWayOfPausingAndResumingIsInTheTraceAndFreezesTheHero) {
    // A key answers on the frame it goes down, a tap on the frame it ends. "Escape, tap" therefore
    // expects 20 for the key pressed at 20, and 41 for the finger that lands at 40 and lifts at
    // 41.
    struct Case {
        const char* what;
        const char* pause;
        const char* resume;
        long pausedAt, resumedAt;  // a button answers when the finger lifts
    };
    const Case cases[] = {
        {"Escape, Escape", "20 key down ESC\n21 key up ESC\n", "40 key down ESC\n41 key up ESC\n",
         20, 40},
        {"P, P", "20 key down P\n21 key up P\n", "40 key down P\n41 key up P\n", 20, 40},
        {"pause button, tap", "20 touch down 930 610\n21 touch up 930 610\n",
         "40 touch down 480 400\n41 touch up 480 400\n", 21, 41},
        {"Escape, tap", "20 key down ESC\n21 key up ESC\n",
         "40 touch down 480 400\n41 touch up 480 400\n", 20, 41},
        {"window left and back, tap", "20 background\n",
         "40 touch down 480 400\n41 touch up 480 400\n", 20, 41},
    };
    for (const Case& c : cases) {
        // The start tap comes first because the hero has to be running before a pause can be seen
        // to stop him.
        const std::string input = std::string(kStartTap) + c.pause + c.resume;
        const RunResult r = runHeadless(
            60, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
                 "--input", script("pause.txt", input), "--trace", path("t.jsonl")});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::vector<Json> trace = readTrace(path("t.jsonl"));
        // Comparing whole vectors demands one pause and no more: a missing event, a second one or
        // one a frame late all fail.
        EXPECT_EQ(eventFrames(trace, "pause"), std::vector<long>{c.pausedAt}) << c.what;
        EXPECT_EQ(eventFrames(trace, "resume"), std::vector<long>{c.resumedAt}) << c.what;
        const std::map<long, Json> frames = frameLines(trace);
        // The last paused frame is the one before the resume. For "Escape, Escape" the hero's x at
        // frame 20 must equal his x at frame 39.
        EXPECT_EQ(frames.at(c.pausedAt)["hero"]["x"].number,
                  frames.at(c.resumedAt - 1)["hero"]["x"].number)
            << c.what << ": frozen while paused";
        // Five frames leave time for movement to show. With a resume at 40, frame 45 is compared
        // with frame 40.
        EXPECT_NE(frames.at(c.resumedAt + 5)["hero"]["x"].number,
                  frames.at(c.resumedAt)["hero"]["x"].number)
            << c.what << ": running again";
    }
}

TEST_F(DesktopGame, KeysOnTheStartAndGameOverScreens) {
    struct Case {
        const char* what;
        const char* keys;
        long frames;        // the run stops there, or earlier on a quit
        // Equal to frames unless the script quits. Y pressed at 110 gives 110, while the Yes
        // button gives 131, the frame its finger lifts.
        long ranFrames;     // what the summary says ran
        bool newPlayScene;  // retry built a fresh play scene
        bool paused;
    };
    // Each script starts at frame 100, after the death at 74, so its first key meets the game over
    // screen and not the running game. Where the question is dismissed, a later key shows the
    // result: Enter must retry, and a Y after the second Escape must not quit.
    const Case cases[] = {
        // The thorn ends the run at frame 74.
        {"Enter retries", "100 key down ENTER\n101 key up ENTER\n", 200, 200, true, false},
        {"Space retries", "100 key down SPACE\n101 key up SPACE\n", 200, 200, true, false},
        {"P does nothing on game over", "100 key down P\n101 key up P\n", 200, 200, false, false},
        {"Escape, Y quits from the game over screen",
         "100 key down ESC\n101 key up ESC\n110 key down Y\n111 key up Y\n", 200, 110, false,
         false},
        {"Escape, N stays; Enter then retries",
         "100 key down ESC\n101 key up ESC\n110 key down N\n111 key up N\n"
         "120 key down ENTER\n121 key up ENTER\n",
         200, 200, true, false},
        // The card: No at (397, 230), Yes at (563, 230).
        {"Escape, the Yes button quits",
         "100 key down ESC\n101 key up ESC\n130 touch down 563 230\n131 touch up 563 230\n", 200,
         131, false, false},
        {"Escape, the No button stays; Enter then retries",
         "100 key down ESC\n101 key up ESC\n130 touch down 397 230\n131 touch up 397 230\n"
         "150 key down ENTER\n151 key up ENTER\n",
         230, 230, true, false},
        {"Escape twice takes the question back",
         "100 key down ESC\n101 key up ESC\n110 key down ESC\n111 key up ESC\n"
         "120 key down Y\n121 key up Y\n",
         200, 200, false, false},
    };
    for (const Case& c : cases) {
        const std::string input = std::string(kStartTap) + c.keys;
        const RunResult r = runHeadless(
            c.frames,
            {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
             "--input", script("keys.txt", input), "--trace", path("t.jsonl"), "--summary"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::vector<Json> trace = readTrace(path("t.jsonl"));
        std::optional<Json> summary = summaryOf(r);
        ASSERT_TRUE(summary) << c.what;
        // The summary and the trace are checked against the same number. The trace holds one line
        // per frame, so a quit has to shorten both alike.
        EXPECT_EQ((*summary)["frames"].number, c.ranFrames) << c.what;
        EXPECT_EQ(frameLines(trace).size(), static_cast<size_t>(c.ranFrames)) << c.what;
        // The scene chosen at launch is reported in the first frame, which eventFrames drops. Any
        // scene left over was built later, here by a retry.
        EXPECT_EQ(!eventFrames(trace, "scene").empty(), c.newPlayScene) << c.what;
        // No case expects a pause: Escape and P pause a run in play, but must not do so once it is
        // over.
        EXPECT_EQ(!eventFrames(trace, "pause").empty(), c.paused) << c.what;
    }

    // Escape on the start screen asks too; Y ends the game before the run starts.
    const RunResult r = runHeadless(
        100, {"--scene", "play", "--seed", "1", "--input",
              script("start.txt", "10 key down ESC\n11 key up ESC\n20 key down Y\n"), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::optional<Json> summary = summaryOf(r);
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["frames"].number, 20);
}

TEST_F(DesktopGame, EscapeInTheShopGoesBack) {
    const RunResult r = runHeadless(
        100, {"--scene", "shop", "--seed", "1", "--input",
              script("shop.txt", "10 key down ESC\n11 key up ESC\n"), "--trace", path("t.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> scenes = events(readTrace(path("t.jsonl")), "scene");
    // back() on an empty vector is undefined, so the test has to stop here if no scene was
    // reported.
    ASSERT_FALSE(scenes.empty());
    EXPECT_EQ(scenes.back()["name"].text, "play");
    // Escape goes down at frame 10, so the return to the play scene must come after it. A play
    // scene reported at launch would not pass.
    EXPECT_GT(scenes.back()["frame"].number, 10);
}

TEST_F(DesktopGame, VersionQuietDefaultAndVerbose) {
    RunResult r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(r.out.rfind("zelvor ", 0), 0u) << r.out;
    EXPECT_EQ(lines(r.out).size(), 1u);
    EXPECT_NE(r.out.find(ZELVOR_VERSION), std::string::npos) << r.out;

    // A run that goes well says nothing on stderr, headless or in a window.
    r = runHeadless(70, {"--scene", "play", "--seed", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // No size is given, so the window opens at the game's own choice, and the folder is the one
    // the headless runs use.
    r = run({"--frames", "10", "--scene", "play", "--writable", path("writable")},
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    // The same kind of run that was silent above must now print its debug lines to stderr.
    r = runHeadless(10, {"--scene", "play", "--verbose"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("D/main: zelvor library loaded"), std::string::npos) << r.err;

    // Warnings still come through: a damaged settings store is one line.
    writeFile(path("writable") + "/UserDefault.xml", "<userDefaultRoot><");
    // Headless runs keep their settings in the "writable" folder, so this one starts with the file
    // just written, which breaks off inside a tag.
    r = runHeadless(10, {"--scene", "play"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.err.empty());
}

// A run without its resources must end with status 2 and a single line on stderr that names both
// the flag to set and a missing file. The "half" folder has the two plists but no font, so it
// shows that a partly filled folder is refused too.
TEST_F(DesktopGame, AResourceFolderWithoutTheGamesResourcesStopsTheRun) {
    fs::create_directories(path("empty"));
    fs::create_directories(path("half/plists"));
    writeFile(path("half/plists/zelvor_levelDict.plist"), "<plist><dict/></plist>");
    writeFile(path("half/plists/zelvor_skins.plist"), "<plist><dict/></plist>");
    for (const std::string& folder : {path("empty"), path("half")}) {
        const RunResult r = run(
            {"--headless", "--frames", "5", "--resources", folder, "--writable", path("writable")});
        EXPECT_EQ(r.status, 2) << folder;
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("--resources"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("fonts/Square.ttf"), std::string::npos) << r.err;
    }
    // The half folder is run once more on its own, because the check that follows would not hold
    // for the empty one, where the plists really are missing.
    const RunResult half = run({"--headless", "--frames", "5", "--resources", path("half"),
                                "--writable", path("writable")});
    EXPECT_EQ(half.err.find("zelvor_skins.plist"), std::string::npos) << "only what is missing";
}

TEST_F(DesktopGame, AnInstalledGameRunsFromItsPrefix) {
    const std::string prefix = path("prefix");
    const std::string log = path("install.log");
    // The command goes through a shell, and the single quotes keep paths with spaces whole. A path
    // that itself holds a single quote would end the quoting early. The output goes to a log,
    // which is shown if the install fails.
    const std::string command = std::string("'") + ZELVOR_CMAKE + "' --install '" +
                                ZELVOR_BUILD_DIR + "' --prefix '" + prefix + "' >'" + log +
                                "' 2>&1";
    // Everything below reads the installed tree, so a failed install ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(log);
    for (const char* file : {"bin/zelvor", "share/zelvor/plists/zelvor_levelDict.plist",
                             "share/zelvor/fonts/Square.ttf", "share/zelvor/ipadhd/allSkins.png",
                             "share/applications/zelvor.desktop", "share/pixmaps/zelvor.png"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;
    }
    EXPECT_NE(readFile(prefix + "/share/applications/zelvor.desktop").find("Exec=zelvor"),
              std::string::npos);

    const std::string installed = prefix + "/bin/zelvor";
    // Starts the installed binary through the shell, with each argument in single quotes, and
    // gathers its status and both outputs. No resource folder is passed unless the caller adds
    // one, so the game must find its own. Every call overwrites out.txt and err.txt, which is why
    // they are read before returning.
    auto runInstalled = [&](const std::vector<std::string>& args) {
        std::string line = "'" + installed + "'";
        for (const std::string& a : args)
            line += " '" + a + "'";
        line += " >'" + path("out.txt") + "' 2>'" + path("err.txt") + "'";
        RunResult res;
        // std::system returns a wait status, not an exit code, so the code has to be extracted
        // before it can be compared with 0 or 2.
        res.status = WEXITSTATUS(std::system(line.c_str()));
        res.out = readFile(path("out.txt"));
        res.err = readFile(path("err.txt"));
        return res;
    };
    RunResult r = runInstalled({"--headless", "--frames", "70", "--scene", "play", "--writable",
                                path("writable"), "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"scene\":\"play\""), std::string::npos) << r.out;

    // It reads its own copy, not the build tree's: without the installed font it
    // stops and names the folder it looked in.
    fs::remove(prefix + "/share/zelvor/fonts/Square.ttf");
    // Again without a resource folder, so falling back to another copy of the font would let the
    // run succeed and fail the test.
    r = runInstalled({"--headless", "--frames", "5", "--writable", path("writable")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(prefix + "/share/zelvor"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fonts/Square.ttf"), std::string::npos) << r.err;
}

TEST(WindowState, ReadsWhatItWritesAndIgnoresWhatItCannotUse) {
    engine::WindowState s;
    s.x = 40;
    // A negative position is valid and must survive the round trip: a screen placed above or left
    // of the first one has such coordinates.
    s.y = -12;
    s.width = 1136;
    s.height = 640;
    s.fullscreen = true;
    const std::optional<engine::WindowState> back =
        engine::parseWindowState(engine::formatWindowState(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, 40);
    EXPECT_EQ(back->y, -12);
    EXPECT_EQ(back->width, 1136);
    EXPECT_EQ(back->height, 640);
    EXPECT_TRUE(back->fullscreen);
    // In the three samples with a height it is a usable 640, so the width alone must cause the
    // refusal: zero, not a number, or too large. The other two have no readable fields at all.
    for (const char* bad : {"", "width=0\nheight=640\n", "width=abc\nheight=640\n",
                            "width=99999\nheight=640\n", "\x01\x02garbage"}) {
        EXPECT_FALSE(engine::parseWindowState(bad)) << bad;
    }
}

TEST(WindowState, AWindowLargerThanTheScreenKeepsItsShape) {
    struct Case {
        int w, h, maxW, maxH, wantW, wantH;
    };
    // The smaller of the two ratios scales both sides. For 2048 x 1536 on 1920 x 1080 these are
    // 0.9375 and 0.703125, and the second gives 1440 x 1080. For 4000 x 1000 the width decides:
    // 0.48 gives 1920 x 480. A window that fits, even exactly, is not enlarged or changed.
    const Case cases[] = {
        {960, 640, 1920, 1080, 960, 640},
        {2048, 1536, 1920, 1080, 1440, 1080},
        {4000, 1000, 1920, 1080, 1920, 480},
        {1920, 1080, 1920, 1080, 1920, 1080},
    };
    for (const Case& c : cases) {
        // fitWindowSize changes its first two arguments in place, so it works on copies and the
        // case keeps its original size for the message.
        int w = c.w, h = c.h;
        engine::fitWindowSize(w, h, c.maxW, c.maxH);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST_F(DesktopGame, AGameKilledRightAfterAPickUpHasItStored) {
    // A window run at the display's pace, its trace followed as it plays: the
    // run's first steps collect a diamond; a moment later the game is killed,
    // before any pause, background or exit could have saved it.
    const std::string trace = path("trace.jsonl");
    const std::string input = script("tap.txt", "5 touch down 480 400\n6 touch up 480 400\n");
    std::vector<std::string> args = {ZELVOR_BINARY,
                                     "--frames",
                                     "100000",
                                     "--scene",
                                     "play",
                                     "--seed",
                                     "1",
                                     "--library",
                                     fixture("runner_diamond.plist"),
                                     "--input",
                                     input,
                                     "--writable",
                                     path("writable"),
                                     "--trace",
                                     trace};
    // posix_spawn wants an array of char pointers ended by a null. The pointers lead into the
    // strings of args, so args must not change or go away before the spawn call.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // SDL settings inherited from the caller are left out, so none can compete with the dummy
    // drivers set above. The rest of the environment is passed on.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SDL_", 0) != 0)
            vars.push_back(*e);
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // Sends the game's stderr, descriptor 2, to a file that can be shown if the diamond is never
    // picked up.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, path("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t game = -1;
    ASSERT_EQ(posix_spawn(&game, ZELVOR_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // A steady clock is not moved by changes to the system time. The limit keeps the test from
    // waiting forever if the diamond never comes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool picked = false;
    while (!picked && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The whole trace is read again on each pass, so this works only because the game writes
        // events out while it plays, not at its end.
        picked = readFile(trace).find("\"event\":\"diamond\"") != std::string::npos;
    }
    // A few frames on: the save has had its milliseconds, the game runs on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(game, SIGKILL);
    // The game is killed and waited for before any assertion, because a failed ASSERT returns at
    // once and would leave the process running or unreaped. SIGKILL cannot be caught, so no exit
    // handler gets a chance to save.
    int status = 0;
    ::waitpid(game, &status, 0);
    ASSERT_TRUE(picked) << readFile(path("stderr.txt"));
    // Had the game ended by itself, its normal exit could have stored the diamond and the check
    // below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed while it ran";
    engine::AutoreleasePool pool;
    // The default is 0, so a value that was never stored fails here just as a wrong one does.
    EXPECT_EQ(engine::UserDefault(path("writable/")).getIntegerForKey("countDiamonds", 0), 1);
}

TEST(WindowState, ARememberedPlaceIsUsedOnlyWhereAScreenIs) {
    // The second screen stands to the right of the first and starts 200 higher. It covers x from
    // 1920 to 3200 and y from -200 to 824.
    const std::vector<engine::ScreenArea> two = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
    struct Case {
        const char* what;
        int x, y, w, h;
        std::vector<engine::ScreenArea> screens;
        bool centred;
        int wantW, wantH;
    };
    // A place is kept when the window lies within one screen. At x 1500 a width of 960 reaches
    // 2460, past the edge at 1920, so it is centred. At 2147483000 the same width would pass the
    // largest int by 313. The 2560 x 2048 window starts at its screen's corner, so it keeps that
    // place and is halved to 1280 x 1024.
    const Case cases[] = {
        {"on the first screen", 100, 200, 960, 640, two, false, 960, 640},
        {"on the second screen, above the first", 2000, -150, 960, 640, two, false, 960, 640},
        {"across the two", 1500, 100, 960, 640, two, true, 960, 640},
        {"left of every screen", -500, 100, 960, 640, two, true, 960, 640},
        {"an int's end, which once wrapped round", 2147483000, 2147483000, 960, 640, two, true, 960,
         640},
        {"the other end", INT_MIN, INT_MIN, 960, 640, two, true, 960, 640},
        {"too big for its screen: fitted into it", 1920, -200, 2560, 2048, two, false, 1280, 1024},
        {"no screen known", 10, 10, 960, 640, {}, true, 960, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::WindowState s;
        s.x = c.x;
        s.y = c.y;
        s.width = c.w;
        s.height = c.h;
        const engine::WindowPlace place = engine::placeWindow(s, c.w, c.h, c.screens);
        EXPECT_EQ(place.centred, c.centred);
        // For a centred window only the size is compared, as its x and y are not the remembered
        // ones.
        if (!c.centred) {
            EXPECT_EQ(place.x, c.x);
            EXPECT_EQ(place.y, c.y);
        }
        EXPECT_EQ(place.width, c.wantW);
        EXPECT_EQ(place.height, c.wantH);
    }
    // With nothing remembered, as on a first start, the window is centred even though screens are
    // known.
    EXPECT_TRUE(engine::placeWindow(std::nullopt, 960, 640, two).centred);
}

TEST_F(DesktopGame, AWindowRememberedOffEveryScreenOpensCentredOnOne) {
    const std::vector<std::string> dummy = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    fs::create_directories(path("writable"));
    // One place lies far to the right, near the largest int, and the other far up and to the left,
    // so both ends of the range are tried.
    for (const char* place : {"x=2147483000\ny=100\n", "x=-40000\ny=-40000\n"}) {
        SCOPED_TRACE(place);
        writeFile(path("writable") + "/window.txt",
                  std::string(place) + "width=960\nheight=640\nfullscreen=0\n");
        const RunResult r =
            run({"--frames", "3", "--scene", "play", "--writable", path("writable")}, dummy);
        ASSERT_EQ(r.status, 0) << r.err;
        // The game writes window.txt again when it closes, so this reads where the window really
        // was. Had the file been left as it was, the position checks would fail.
        const std::optional<engine::WindowState> saved =
            engine::parseWindowState(readFile(path("writable") + "/window.txt"));
        ASSERT_TRUE(saved);
        // The dummy driver's one screen is 1024 x 768.
        EXPECT_GE(saved->x, 0);
        EXPECT_GE(saved->y, 0);
        // The sum is made in 64 bits: a saved x of 2147483000 plus 960 would overflow an int and
        // could slip under the limit.
        EXPECT_LE(int64_t{saved->x} + saved->width, 1024);
        EXPECT_LE(int64_t{saved->y} + saved->height, 768);
    }
}

TEST_F(DesktopGame, TheWindowKeepsTheLayoutsShapeAndComesBackAsItWasLeft) {
    const std::vector<std::string> dummy = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // Runs five frames, saves a screenshot and returns the size of the decoded picture. Each call
    // uses the same writable folder, so a window.txt left by one call is read by the next. In an
    // 800 x 600 window the picture is 800 wide and 450 high, since 800 * 640 / 1136 is about
    // 450.7.
    auto shotSize = [&](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--frames",     "5",          "--scene",
                                         "play",         "--writable", path("writable"),
                                         "--screenshot", path("w.png")};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = run(args, dummy);
        EXPECT_EQ(r.status, 0) << r.err;
        engine::SdlAssetDecoder decoder;
        engine::Image image;
        std::string error;
        EXPECT_TRUE(decoder.decodeImage(path("w.png"), image, error)) << error;
        return std::make_pair(image.width, image.height);
    };
    // 800 x 600 is no width class: the 1136 x 640 layout is shown whole, unstretched.
    EXPECT_EQ(shotSize({"--window", "800x600"}), std::make_pair(800, 450));
    // This has to come before the next call, which runs without the flag and does write the file.
    EXPECT_FALSE(fs::exists(path("writable") + "/window.txt")) << "--window is not remembered";

    EXPECT_EQ(shotSize({}), std::make_pair(960, 640));
    const std::string state = readFile(path("writable") + "/window.txt");
    EXPECT_NE(state.find("width=960"), std::string::npos) << state;
    // The fullscreen line is left out on purpose of the check: a file with only place and size
    // must still be accepted.
    writeFile(path("writable") + "/window.txt", "x=0\ny=0\nwidth=1024\nheight=768\n");
    EXPECT_EQ(shotSize({}), std::make_pair(1024, 768)) << "the size it was left at";
}

// Draws a diamond, names the block and saves it (the toolbar at 960 x 640).
std::string saveBlockScript(const std::string& name) {
    // The last event is at frame 21, so a caller has to run longer than that; the tests below use
    // 30 frames. The name goes into the script as it is, on one line, so it must not contain a
    // line break.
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
    // Declared first and so destroyed last, the pool outlives the library and the strings read
    // from it.
    engine::AutoreleasePool pool;
    bool ok = false;
    engine::RefPtr<engine::Dictionary> library = engine::readPlistFile(plist, &ok);
    std::vector<std::string> names;
    // An unreadable file and one without a block list both give an empty vector, so callers see
    // missing names instead of a crash.
    if (!ok || !library->arrayForKey("blocks"))
        return names;
    for (const auto& item : *library->arrayForKey("blocks")) {
        // Entries that are not dictionaries, or have no name, are skipped, so the result can be
        // shorter than the block list.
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
    // The copy holds the shipped blocks and the one just saved, hence the minus one. If it could
    // not be read, the subtraction would wrap round, but the next assertion then stops the test
    // before the number is used.
    const size_t shipped = blockNames(copy).size() - 1;
    ASSERT_TRUE(holds(blockNames(copy), "first block"));

    r = runHeadless(30, {"--scene", "editor", "--input",
                         script("second.txt", saveBlockScript("second block"))});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = blockNames(copy);
    EXPECT_TRUE(holds(names, "first block")) << "the first start's block is lost";
    EXPECT_TRUE(holds(names, "second block"));
    // The exact count also catches shipped blocks that were added a second time or dropped when
    // the saved copy was loaded again.
    EXPECT_EQ(names.size(), shipped + 2);
}

TEST_F(DesktopGame, ADamagedSavedLibraryIsKeptAsideAndTheEditorStartsFromTheShippedOne) {
    fs::create_directories(path("writable"));
    const std::string copy = path("writable") + "/zelvor_levelDict.plist";
    // The text stops inside the first block, so it cannot be parsed as a plist.
    writeFile(copy, "<plist><dict><key>blocks</key><array><dict>");
    const RunResult r = runHeadless(
        30, {"--scene", "editor", "--input", script("save.txt", saveBlockScript("mine"))});
    ASSERT_EQ(r.status, 0) << r.err;
    // The set-aside file must match the damaged text byte for byte, so that whatever the player
    // had in it can still be recovered.
    EXPECT_EQ(readFile(copy + ".damaged-1"), "<plist><dict><key>blocks</key><array><dict>");
    const std::vector<std::string> names = blockNames(copy);
    EXPECT_TRUE(holds(names, "mine"));
    // A library started from nothing would hold only the new block, so more than one name shows
    // that the shipped ones were loaded.
    EXPECT_GT(names.size(), 1u) << "the shipped blocks come first";
    EXPECT_NE(r.err.find("damaged block library"), std::string::npos) << r.err;
}

}  // namespace
