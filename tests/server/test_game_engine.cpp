// The server's replays are the game's own: a record replayed by the engine
// inside the server, once or after other replays in the same engine, steps
// through exactly the frames `zelvor --replay` steps through.

#include <sodium.h>

#include <sstream>

#include "ServerFixture.h"
#include "server/EngineWorker.h"
#include "server/GameEngine.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// The frame lines (not the events) of a trace.
std::vector<std::string> frameLines(const std::string& trace) {
    // rfind at position 0 can match only at the start, which makes it a prefix test. Event lines
    // may carry a frame number too, hence the second condition.
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("{\"frame\":", 0) == 0 && line.find("\"event\"") == std::string::npos)
            out.push_back(line);
    return out;
}

// `library` is a path, while `record` is the text of the record itself; `name` serves only the
// failure messages.
struct Recorded {
    std::string name, library, record;
};

class GameEngineReplay : public testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempFolder("engine"); }
    void TearDown() override { fs::remove_all(dir_); }

    // A real run of the game and its best-run.txt.
    std::string record(const std::vector<std::string>& flags, const std::string& library) {
        // Each run gets its own writable folder, w1, w2 and so on, so a best run saved by one
        // cannot influence the next.
        const std::string writable = dir_ + "/w" + std::to_string(++runs_);
        std::vector<std::string> args = {"--headless",  "--library",           library,
                                         "--resources", ZELVOR_TEST_RESOURCES, "--writable",
                                         writable};
        args.insert(args.end(), flags.begin(), flags.end());
        const GameRun r = runGame(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // If the game saved no record this is empty, which the tests must catch before they
        // compare anything.
        return readFile(writable + "/best-run.txt");
    }
    std::vector<std::string> runnerFrames(const Recorded& r) {
        // The same two file names are reused at every call, so the frames are read into memory
        // before the next call overwrites them.
        writeFile(dir_ + "/replay.txt", r.record);
        const GameRun run =
            runGame({"--headless", "--replay", dir_ + "/replay.txt", "--library", r.library,
                     "--resources", ZELVOR_TEST_RESOURCES, "--trace", dir_ + "/trace.jsonl"});
        EXPECT_EQ(run.status, 0) << run.err;
        return frameLines(readFile(dir_ + "/trace.jsonl"));
    }
    std::string dir_;
    int runs_ = 0;
};

TEST_F(GameEngineReplay, StepsTheFramesTheRunnerStepsRunAfterRun) {
    const std::string thorn = ServerTest::fixture("runner_thorn.plist");
    const std::string shipped = ServerTest::shippedLibrary();
    std::string taps;
    // One tap every 23 frames, held for a single frame: down at 5, up at 6, down at 28, up at 29,
    // and so on to 5985.
    for (int f = 5; f < 6000; f += 23)
        taps += std::to_string(f) + " touch down 480 400\n" + std::to_string(f + 1) +
                " touch up 480 400\n";
    writeFile(dir_ + "/taps.txt", taps);
    writeFile(dir_ + "/tap.txt", "5 touch down 480 400\n6 touch up 480 400\n");
    // Building this list plays the game three times, once for each record() call.
    const std::vector<Recorded> records = {
        {"one thorn run", thorn,
         record({"--scene", "play", "--seed", "1", "--frames", "150", "--input", dir_ + "/tap.txt"},
                thorn)},
        {"a session of runs on the shipped blocks", shipped,
         record(
             {"--scene", "play", "--seed", "1", "--frames", "6000", "--input", dir_ + "/taps.txt"},
             shipped)},
        {"from the splash", shipped,
         record({"--scene", "splash", "--seed", "5", "--frames", "6000", "--input",
                 dir_ + "/taps.txt"},
                shipped)},
    };
    for (const Recorded& r : records)
        ASSERT_FALSE(r.record.empty()) << r.name << ": the run kept no record";

    // sodium_init returns 0 the first time, 1 when it was already done and -1 on failure, so both
    // tests can call it in one process.
    ASSERT_GE(sodium_init(), 0);
    // An engine is given its library when it is built, so there is one engine for each library,
    // and records of the other one are skipped.
    for (const std::string& library : {thorn, shipped}) {
        zelvor::server::GameEngine engine(ZELVOR_TEST_RESOURCES, readFile(library));
        ASSERT_EQ(engine.error(), "");
        // Each record twice, the others between: nothing of one replay may
        // reach the next.
        for (int round = 0; round < 2; ++round) {
            // On the shipped library the order is session, splash, session, splash; the thorn
            // record simply runs twice in a row.
            for (const Recorded& r : records) {
                if (r.library != library)
                    continue;
                std::vector<std::string> lines;
                // The engine hands over its lines through the callback, while the runner's come
                // from a trace file with the events filtered out.
                const zelvor::server::ReplayOutcome outcome =
                    engine.replay(zelvor::host::parseRecordedRun(r.record),
                                  [&lines](const std::string& line) { lines.push_back(line); });
                ASSERT_TRUE(outcome.ran) << r.name << ": " << outcome.reason;
                const std::vector<std::string> expected = runnerFrames(r);
                // The lengths must agree before the loop, which indexes `expected` by the
                // positions in `lines`.
                ASSERT_EQ(lines.size(), expected.size()) << r.name;
                for (size_t i = 0; i < lines.size(); ++i)
                    ASSERT_EQ(lines[i], expected[i])
                        << r.name << ", round " << round << ", frame " << i + 1;
                // Equal traces would also come from a run where nothing happened; a score shows
                // that the game was really played.
                EXPECT_GT(outcome.score, 0) << r.name;
            }
        }
    }
}

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

TEST_F(GameEngineReplay, AnAutopilotSessionIsARecordTheRunnerReplaysAlike) {
    ASSERT_GE(sodium_init(), 0);
    const std::string shipped = ServerTest::shippedLibrary();
    zelvor::host::LibraryIdentity identity;
    std::string error;
    ASSERT_TRUE(zelvor::host::identifyLibrary(shipped, identity, error)) << error;
    zelvor::server::GameEngine engine(ZELVOR_TEST_RESOURCES, readFile(shipped));
    ASSERT_EQ(engine.error(), "");
    // The second number is the length in frames, which the parsed record must repeat below. The
    // identity ties the record to the shipped library.
    const Recorded r{"autopilot", shipped, engine.recordAutopilot(7, 3000, identity)};
    const zelvor::host::RecordedRunResult parsed = zelvor::host::parseRecordedRun(r.record);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.run.frames, 3000);
    // Guards against an autopilot that hardly touches the screen, whose replay would prove little.
    EXPECT_GT(parsed.script.events().size(), 10u);

    std::vector<std::string> lines;
    // The engine that has just made the recording also replays it, so state left over from
    // recording would show up as a differing frame.
    const zelvor::server::ReplayOutcome outcome =
        engine.replay(parsed, [&lines](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(outcome.ran) << outcome.reason;
    EXPECT_GT(outcome.score, 10);
    const std::vector<std::string> expected = runnerFrames(r);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], expected[i]) << "frame " << i + 1;
}

}  // namespace
}  // namespace server_test
