// The best run kept for replays: a run that sets a new high score is written
// as best-run.txt, and --replay plays it again frame for frame, in a folder
// of its own, refusing a block library that has changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunnerE2E.h"
#include "host/BestRun.h"
#include "host/InputScript.h"

namespace {

using namespace runner_e2e;
using zelvor::host::ScriptEvent;
namespace fs = std::filesystem;

// A press and its release one frame later, in the middle of a 960 wide window. Each line ends in a
// newline so that further script lines can be appended, as the background case does.
constexpr const char* kStartTap =
    "5 touch down 480 400\n"
    "6 touch up 480 400\n";

// Runs the game as a separate process and looks at what it leaves in the writable folder.
// Successive runs in one test share that folder, so a best run kept by one is what the next has to
// beat or replay.
class BestRun : public RunnerE2E {
  protected:
    std::string thorn() const { return fixture("runner_thorn.plist"); }
    std::string bestRun() const { return path("writable/best-run.txt"); }

    // Every file of a folder with its bytes.
    static std::map<std::string, std::string> contents(const std::string& folder) {
        // A map sorts by file name, so two snapshots compare equal whatever order the folder is
        // listed in. Only the folder's direct entries are read.
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out[entry.path().filename().string()] = readFile(entry.path().string());
        return out;
    }
};

// Records a run, replays the kept file with the same frame limit, and compares the two traces byte
// for byte. The replay gets neither seed nor input on its command line, so both must come out of
// best-run.txt.
TEST_F(BestRun, ARunThatSetsANewHighScoreReplaysFrameForFrame) {
    struct Case {
        const char* what;
        std::vector<std::string> record;  // the run that sets the score (after the common flags)
        bool replayInWindow;
    };
    const std::string tap = script("tap.txt", kStartTap);
    // Away and back at frame 15, which pauses the run; a tap resumes it.
    const std::string away =
        script("away.txt", std::string(kStartTap) +
                               "15 background\n30 touch down 480 400\n31 touch up 480 400\n");
    // SDL's dummy drivers let the window cases run on a machine with no display or sound device.
    const std::vector<std::string> dummy = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // Each case replays the way it was recorded, headless or in a window. The case without a seed
    // checks that the one the game picked itself was written down.
    const Case cases[] = {
        {"a scripted tap", {"--headless", "--seed", "1", "--input", tap}, false},
        {"a scripted trip to the background",
         {"--headless", "--seed", "1", "--input", away},
         false},
        {"a scripted trip to the background in the window", {"--seed", "1", "--input", away}, true},
        {"the autopilot", {"--headless", "--seed", "3", "--autopilot"}, false},
        {"no seed given", {"--headless", "--input", tap}, false},
        {"played in the window", {"--seed", "1", "--input", tap}, true},
    };
    // The game over comes at frame 74 (later after a pause); a window runs in
    // real time.
    for (const Case& c : cases) {
        // A score left by the case before would stand in the way: an equal score is no new best,
        // so no file would be written for this case.
        fs::remove_all(path("writable"));
        // The traces lie beside the writable folder, not in it. 100 frames reach past the game
        // over at frame 74.
        std::vector<std::string> args = {"--frames",    "100",
                                         "--scene",     "play",
                                         "--library",   thorn(),
                                         "--resources", ZELVOR_TEST_RESOURCES,
                                         "--writable",  path("writable"),
                                         "--trace",     path("original.jsonl")};
        args.insert(args.end(), c.record.begin(), c.record.end());
        const RunResult recorded = run(args, dummy);
        ASSERT_EQ(recorded.status, 0) << c.what << ": " << recorded.err;
        const std::string kept = readFile(bestRun());
        ASSERT_FALSE(kept.empty()) << c.what << ": no best-run.txt";
        EXPECT_NE(kept.find("# library: runner_thorn.plist, crc32 "), std::string::npos) << kept;
        EXPECT_NE(kept.find("# scene: play"), std::string::npos) << kept;
        // The newlines on both sides pin the whole line; without the last one, version 1 would
        // also match a line that says 12.
        EXPECT_NE(kept.find("\n# simulation: " + std::to_string(zelvor::kSimulationVersion) + "\n"),
                  std::string::npos)
            << kept;

        // The frame limit is repeated here because a replay without one runs on for the tail after
        // the game over, and its trace would then be longer than the original.
        std::vector<std::string> replay = {
            "--replay",   "best",           "--frames",    "100",
            "--library",  thorn(),          "--resources", ZELVOR_TEST_RESOURCES,
            "--writable", path("writable"), "--trace",     path("replayed.jsonl")};
        if (!c.replayInWindow)
            replay.push_back("--headless");
        const RunResult replayed = run(replay, dummy);
        ASSERT_EQ(replayed.status, 0) << c.what << ": " << replayed.err;
        const std::string original = readFile(path("original.jsonl"));
        // Makes sure that the run really ended in a game over, so that two traces in which nothing
        // happened cannot pass as a faithful replay.
        EXPECT_FALSE(events(readTrace(path("original.jsonl")), "gameover").empty()) << c.what;
        // Compared inside EXPECT_TRUE so that a failure prints the message and not both traces in
        // full.
        EXPECT_TRUE(original == readFile(path("replayed.jsonl")))
            << c.what << ": the replay is not the run it recorded";
    }
}

// Replays by file path and without a frame limit, so the length has to come from the recording.
// The player's folder is compared before and after, and the scratch folder's parent must end up
// empty.
TEST_F(BestRun, AReplayRunsItsRecordedFramesAndKeepsNothing) {
    ASSERT_EQ(runHeadless(150, {"--scene", "play", "--seed", "1", "--library", thorn(), "--input",
                                script("tap.txt", kStartTap)})
                  .status,
              0);
    // Taken after the recording and before the replay, with the bytes of every file, so a
    // rewritten best-run.txt would show as well as a new file.
    const std::map<std::string, std::string> before = contents(path("writable"));
    ASSERT_TRUE(before.count("best-run.txt"));
    // Its own scratch folder goes under TMPDIR and is gone afterwards.
    fs::create_directories(path("tmp"));
    // TMPDIR points into the test's own folder, where the check below can see anything left
    // behind.
    const RunResult r =
        run({"--headless", "--replay", bestRun(), "--library", thorn(), "--resources",
             ZELVOR_TEST_RESOURCES, "--writable", path("writable"), "--summary"},
            {"TMPDIR=" + path("tmp")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Json> summary = summaryOf(r);
    ASSERT_TRUE(summary);
    // Up to the game over at frame 74, and three seconds of its screen.
    EXPECT_EQ((*summary)["frames"].number, 74 + zelvor::host::kReplayTailFrames);
    EXPECT_EQ((*summary)["score"].number, 4);
    // The replay reaches the recorded score again, and even so it must not store anything as a
    // result.
    EXPECT_TRUE(contents(path("writable")) == before) << "the replay changed the player's folder";
    EXPECT_TRUE(fs::is_empty(path("tmp"))) << "the scratch folder stayed";
}

TEST_F(BestRun, OnlyABetterRunReplacesTheKeptOne) {
    const std::string tap = script("tap.txt", kStartTap);
    // Only the seed and the input differ between these runs. The seed stands in the kept file, so
    // a replacement would show in its text.
    auto record = [&](const char* seed, const std::string& input) {
        return runHeadless(
            150, {"--scene", "play", "--seed", seed, "--library", thorn(), "--input", input});
    };
    ASSERT_EQ(record("1", tap).status, 0);
    const std::string first = readFile(bestRun());
    // Confirms that the first run was kept, with its own seed, before the later ones try to
    // replace it.
    ASSERT_NE(first.find("# seed: 1\n"), std::string::npos) << first;
    // The same score again is no new best, and nor is a run without a tap.
    ASSERT_EQ(record("2", tap).status, 0);
    ASSERT_EQ(record("3", script("none.txt", "# no taps\n")).status, 0);
    EXPECT_EQ(readFile(bestRun()), first);
}

TEST_F(BestRun, AReplayThatCannotBeTheSameRunIsRefused) {
    ASSERT_EQ(runHeadless(150, {"--scene", "play", "--seed", "1", "--library", thorn(), "--input",
                                script("tap.txt", kStartTap)})
                  .status,
              0);
    const std::string kept = readFile(bestRun());
    // One newline before the closing tag changes the file's bytes and leaves its elements alone.
    // The copy keeps the name runner_thorn.plist in another folder; under a different name it
    // would be refused as another library and not as a changed one.
    std::string changed = readFile(thorn());
    changed.insert(changed.find("</plist>"), "\n");
    const std::string changedLibrary = path("runner_thorn.plist");
    writeFile(changedLibrary, changed);
    // Cuts out the seed line: everything before it, joined to everything after its newline.
    const std::string noSeed =
        kept.substr(0, kept.find("# seed")) + kept.substr(kept.find('\n', kept.find("# seed")) + 1);
    // "# simulation: " is 14 characters long, so 15 takes in the first digit of the version as
    // well. The result reads 999 as long as the version has one digit.
    std::string otherRules = kept;
    otherRules.replace(otherRules.find("# simulation: "), 15, "# simulation: 999");
    // Replaces the seven characters of the window size by one whose height is zero.
    std::string badWindow = kept;
    badWindow.replace(badWindow.find("960x640"), 7, "960x0");

    // The flags in args are added to the common ones, and says is a piece of the message that
    // tells this refusal from the others.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"the library changed", {"--replay", "best", "--library", changedLibrary}, "has changed"},
        {"another library",
         {"--replay", "best", "--library",
          std::string(ZELVOR_TEST_RESOURCES) + "/plists/zelvor_levelDict.plist"},
         "give it with --library"},
        {"a seed given too", {"--replay", "best", "--seed", "4"}, "leave out --seed"},
        {"input given too", {"--replay", "best", "--input", path("tap.txt")}, "leave out --input"},
        {"no best run yet", {"--replay", "best", "--writable", path("empty")}, "no best run kept"},
        {"no seed in it", {"--replay", script("a.txt", noSeed)}, "has no seed"},
        {"a bad window in it", {"--replay", script("b.txt", badWindow)}, "a bad window"},
        {"another version's rules",
         {"--replay", script("c.txt", otherRules)},
         "rules of version 999, and this game plays version"},
        {"no such file", {"--replay", path("missing.txt")}, "cannot read it"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless",    "--resources", ZELVOR_TEST_RESOURCES,
                                         "--library",     thorn(),       "--writable",
                                         path("writable")};
        // Appended last, so a case that repeats --library or --writable counts on the later value
        // winning over the common one.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        // Every refusal looks alike from outside: exit status 2 and a single line on stderr that
        // names --replay and the reason.
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(lines(r.err).size(), 1u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("--replay"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    }
    // None of the refused replays may have touched the recording.
    EXPECT_EQ(readFile(bestRun()), kept);
}

// Writes events as script lines, parses the text, and compares field by field. The first two share
// frame 5, so the order within a frame is checked too.
TEST(RecordedInput, EveryRecordedEventReadsBackAsItWas) {
    // Sets only the frame and the kind; the other fields keep their defaults unless a case fills
    // them in.
    auto event = [](long frame, ScriptEvent::Kind kind) {
        ScriptEvent e;
        e.frame = frame;
        e.kind = kind;
        return e;
    };
    std::vector<ScriptEvent> all;
    ScriptEvent down = event(5, ScriptEvent::Kind::TouchDown);
    down.point = {0.1f, 639.99994f};  // no short decimal: must come back to the bit
    all.push_back(down);
    ScriptEvent pad = event(5, ScriptEvent::Kind::TouchUp);
    pad.id = 100;
    pad.point = {480, 384};
    all.push_back(pad);
    ScriptEvent cancel = event(6, ScriptEvent::Kind::TouchCancel);
    // A negative coordinate and a very small one, which fixed decimals would round away to zero.
    cancel.point = {-3.25f, 1e-7f};
    all.push_back(cancel);
    all.push_back(event(7, ScriptEvent::Kind::Background));
    for (engine::KeyCode key :
         {engine::KeyCode::W, engine::KeyCode::Escape, engine::KeyCode::Digit7,
          engine::KeyCode::F11, engine::KeyCode::Enter}) {
        ScriptEvent k = event(8, ScriptEvent::Kind::KeyDown);
        k.key = key;
        all.push_back(k);
    }

    std::string text;
    for (const ScriptEvent& e : all) {
        const std::string line = zelvor::host::scriptLine(e);
        // An empty line is how scriptLine() says that an event cannot be written, so none of these
        // may give one.
        ASSERT_FALSE(line.empty());
        text += line + "\n";
    }
    const zelvor::host::InputScriptResult back = zelvor::host::parseInputScript(text);
    ASSERT_TRUE(back.ok()) << back.error << "\n" << text;
    // The counts must agree before the loop reads both lists by the same index.
    ASSERT_EQ(back.script.events().size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const ScriptEvent& a = all[i];
        const ScriptEvent& b = back.script.events()[i];
        EXPECT_EQ(b.frame, a.frame) << i;
        EXPECT_EQ(b.kind, a.kind) << i;
        EXPECT_EQ(b.id, a.id) << i;
        // Exact comparison on purpose: a coordinate off by its last bit could make a replay drift
        // from its run.
        EXPECT_EQ(b.point.x, a.point.x) << i;
        EXPECT_EQ(b.point.y, a.point.y) << i;
        EXPECT_EQ(b.key, a.key) << i;
    }

    // What no line can hold is left out rather than written wrong.
    ScriptEvent hash = event(9, ScriptEvent::Kind::Text);
    // A # opens a comment in a script, as in "# no taps" above, so this text would be cut short
    // when read back.
    hash.text = "a#b";
    EXPECT_EQ(zelvor::host::scriptLine(hash), "");
    // The key is left at its default, for which there is no name to write.
    ScriptEvent unnamed = event(9, ScriptEvent::Kind::KeyDown);
    EXPECT_EQ(zelvor::host::scriptLine(unnamed), "");
}

}  // namespace

namespace {

// Formats a run, parses it back, then damages the version line in the text. The test never sets
// the simulation field, yet the version read back must be the current one.
TEST(RecordedHeader, TheSimulationVersionReadsBackAndMayBeMissingFromOlderRuns) {
    zelvor::host::RecordedRun run;
    run.seed = 7;
    run.scene = zelvor::host::StartScene::Play;
    run.library = {"lib.plist", 0x1234abcd, 99};
    run.settings.currentSkin = "hero1";
    run.frames = 300;
    run.score = 5;
    const std::string text = zelvor::host::formatRecordedRun(run, {});
    const zelvor::host::RecordedRunResult back = zelvor::host::parseRecordedRun(text);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.run.simulation, zelvor::kSimulationVersion);

    std::string older = text;
    // Removes everything from the start of the version line up to the seed line, which follows it.
    older.erase(older.find("# simulation: "), older.find("# seed") - older.find("# simulation: "));
    const zelvor::host::RecordedRunResult old = zelvor::host::parseRecordedRun(older);
    ASSERT_TRUE(old.ok()) << old.error;
    // 0 means that the header named no version. That is why a written 0 is refused below: it could
    // not be told from a missing line.
    EXPECT_EQ(old.run.simulation, 0);
    EXPECT_EQ(old.run.seed, 7u);

    for (const char* bad : {"0", "-1", "one", "1.5"}) {
        std::string broken = text;
        // 14 is the length of "# simulation: ", so at points to the value. The replacement runs to
        // the end of the line and so works for a version of any length.
        const size_t at = broken.find("# simulation: ") + 14;
        broken.replace(at, broken.find('\n', at) - at, bad);
        EXPECT_FALSE(zelvor::host::parseRecordedRun(broken).ok()) << bad;
    }
}

}  // namespace
