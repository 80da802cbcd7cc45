// Playing together end to end: the built game, headless, against a server
// on 127.0.0.1. A headless run waits for each answer before its next frame,
// so what it does is a function of its command line and the answers.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "OnlineTestServer.h"
#include "RealServer.h"
#include "RunnerE2E.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/UserDefault.h"
#include "game/Daily.h"
#include "host/BestRun.h"
#include "online/Ghost.h"
#include "online/OnlineStore.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;
using zelvor::testing::OnlineTestServer;

// The thorn run of docs/runner.md: one tap, a jump, the thorn, the game over.
const char* const kThornTap = "5 touch down 480 400\n6 touch up 480 400\n";

// The trace without what the network added (its events, and the game over
// line's notices): what the game itself did.
std::vector<std::string> gameLines(const std::string& trace) {
    std::vector<std::string> out;
    for (const std::string& line : lines(trace)) {
        if (line.find("\"event\":\"online\"") != std::string::npos ||
            line.find("\"event\":\"notice\",\"text\":\"Sen") != std::string::npos ||
            line.find("\"event\":\"notice\",\"text\":\"Will") != std::string::npos) {
            continue;
        }
        out.push_back(line);
    }
    return out;
}

class OnlineE2E : public RunnerE2E {
  protected:
    std::vector<std::string> thornRun(const std::string& trace, std::vector<std::string> more) {
        std::vector<std::string> args = {"--scene",   "play",
                                         "--seed",    "1",
                                         "--library", fixture("runner_thorn.plist"),
                                         "--input",   script("thorn.txt", kThornTap),
                                         "--trace",   path(trace)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(OnlineE2E, AScoredRunIsProvenAndTheGameItselfPlaysAsOffline) {
    OnlineTestServer server;
    const RunResult offline = runHeadless(260, thornRun("offline.jsonl", {}));
    ASSERT_EQ(offline.status, 0) << offline.err;
    fs::remove_all(path("writable"));
    const RunResult online =
        runHeadless(260, thornRun("online.jsonl", {"--server", server.url(), "--player", "Ada"}));
    ASSERT_EQ(online.status, 0) << online.err;

    const std::vector<Json> trace = readTrace(path("online.jsonl"));
    std::vector<std::string> seen;
    for (const Json& e : events(trace, "online"))
        seen.push_back(e["action"].text + " " +
                       std::to_string(static_cast<int>(e["status"].number)) + " " +
                       e["detail"].text);
    const std::vector<std::string> expected = {"daily 200 2027-01-04", "register 201 registered",
                                               "submit 202 queued", "status 200 verified",
                                               "board 200 around"};
    EXPECT_EQ(seen, expected);
    std::vector<std::string> notices;
    for (const Json& e : events(trace, "notice"))
        notices.push_back(e["text"].text);
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Sent - proven #1 of all time"),
              notices.end());

    ASSERT_EQ(server.runs().size(), 1u);
    EXPECT_EQ(server.runs()[0].record, readFile(path("writable/best-run.txt")));
    EXPECT_EQ(server.runs()[0].score, 4);
    EXPECT_TRUE(zelvor::loadQueue(path("writable")).runs.empty());
    // The network changed nothing the game did.
    EXPECT_EQ(gameLines(readFile(path("online.jsonl"))), lines(readFile(path("offline.jsonl"))));
}

TEST_F(OnlineE2E, DailyTriesClimbTheDaysBlocksAndTheirRecordReplaysAsPlayed) {
    OnlineTestServer server;
    // The server does not say what day it is: the game plays the date's own seed.
    server.setFault(OnlineTestServer::Fault::Error500, "/v1/daily");
    // C plays the day's climb; C again leaves it, C again comes back to it.
    const std::string input =
        "5 key down C\n6 key up C\n30 key down C\n31 key up C\n"
        "40 key down C\n41 key up C\n";
    const auto blocksAfter = [](const std::vector<Json>& trace, long from, long to) {
        std::vector<std::string> out;
        for (const Json& e : events(trace, "block")) {
            const long f = static_cast<long>(e["frame"].number);
            if (f >= from && f < to)
                out.push_back(e["name"].text + (e["mirrored"].b ? "/m" : "") + "@" +
                              std::to_string(static_cast<int>(e["y"].number)));
        }
        return out;
    };
    const auto play = [&](const std::string& date, const std::string& trace) {
        const RunResult r = runHeadless(
            // A tall window: several blocks are stacked as each scene starts.
            60, {"--window", "960x4000", "--scene", "play", "--seed", "7", "--input",
                 script("daily.txt", input), "--trace", path(trace), "--server", server.url(),
                 "--player", "Ada", "--today", date});
        EXPECT_EQ(r.status, 0) << r.err;
        return readTrace(path(trace));
    };
    const std::vector<Json> day = play("2027-01-04", "day.jsonl");
    // Each new scene runs from the frame after its key.
    const std::vector<std::string> first = blocksAfter(day, 6, 30),
                                   second = blocksAfter(day, 41, 61);
    const std::vector<std::string> normal = blocksAfter(day, 31, 40);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, normal);
    // The blocks a fresh game started from the day's seed stacks: what the
    // server replays.
    const RunResult fresh = runHeadless(
        25, {"--window", "960x4000", "--scene", "play", "--seed",
             std::to_string(zelvor::dailySeed("2027-01-04")), "--trace", path("fresh.jsonl")});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(blocksAfter(readTrace(path("fresh.jsonl")), 1, 25), first);
    const std::vector<Json> nextDay = play("2027-01-05", "next.jsonl");
    EXPECT_NE(blocksAfter(nextDay, 6, 30), first);
}

TEST_F(OnlineE2E, ADailyTrysRecordIsSentAndReplaysFrameForFrame) {
    OnlineTestServer server;
    // C at the start screen, then the thorn run's tap, then its game over.
    const std::string input =
        "3 key down C\n4 key up C\n10 touch down 480 400\n11 touch up 480 400\n";
    const RunResult r = runHeadless(
        200, {"--scene", "play", "--seed", "5", "--library", fixture("runner_thorn.plist"),
              "--input", script("daily.txt", input), "--trace", path("live.jsonl"), "--server",
              server.url(), "--player", "Ada", "--today", "2027-01-04"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(server.runs().size(), 1u);
    const std::string record = server.runs()[0].record;
    EXPECT_NE(record.find("# seed: " + std::to_string(1u)), std::string::npos) << record;
    writeFile(path("daily-run.txt"), record);
    const RunResult replay = run({"--replay", path("daily-run.txt"), "--headless", "--library",
                                  fixture("runner_thorn.plist"), "--resources",
                                  ZELVOR_TEST_RESOURCES, "--trace", path("replay.jsonl")});
    ASSERT_EQ(replay.status, 0) << replay.err;
    // C in frame 3 starts the try's scene after that frame; it runs from
    // frame 4: the replay's frame F is the live run's F + 3.
    const auto live = frameLines(readTrace(path("live.jsonl")));
    const auto again = frameLines(readTrace(path("replay.jsonl")));
    ASSERT_GT(again.size(), 100u);
    int compared = 0;
    for (const auto& [frame, line] : again) {
        const auto it = live.find(frame + 3);
        if (it == live.end())
            break;
        EXPECT_EQ(it->second["hero"]["x"].number, line["hero"]["x"].number) << frame;
        EXPECT_EQ(it->second["hero"]["y"].number, line["hero"]["y"].number) << frame;
        EXPECT_EQ(it->second["hero"]["dead"].b, line["hero"]["dead"].b) << frame;
        EXPECT_EQ(it->second["score"].number, line["score"].number) << frame;
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

TEST_F(OnlineE2E, AGameKilledBeforeItsRunIsSentSendsItAtTheNextStartOnce) {
    OnlineTestServer server;
    server.slowFor = std::chrono::milliseconds(60000);
    server.setFault(OnlineTestServer::Fault::Slow, "/v1/runs");
    // The run ends, the game keeps it in its queue and sends it; the server
    // is slow to answer, and the game is killed while it waits.
    std::vector<std::string> args = {ZELVOR_BINARY, "--headless",     "--frames",
                                     "400",         "--resources",    ZELVOR_TEST_RESOURCES,
                                     "--writable",  path("writable"), "--server",
                                     server.url(),  "--player",       "Ada"};
    for (const std::string& a : thornRun("killed.jsonl", {}))
        args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZELVOR_BINARY, nullptr, nullptr, argv.data(), environ), 0);
    const auto started = std::chrono::steady_clock::now();
    while (server.requests.load() < 3 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The POST is in: the game waits for its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(zelvor::loadQueue(path("writable")).runs.size(), 1u);

    server.setFault(OnlineTestServer::Fault::None);
    for (int start = 0; start < 2; ++start) {
        const RunResult again =
            runHeadless(5, {"--scene", "play", "--server", server.url(), "--seed", "2"});
        ASSERT_EQ(again.status, 0) << again.err;
    }
    ASSERT_EQ(server.runs().size(), 1u);
    EXPECT_EQ(server.runs()[0].score, 4);
    EXPECT_TRUE(zelvor::loadQueue(path("writable")).runs.empty());
}

}  // namespace

namespace {

TEST_F(OnlineE2E, TheRealServerProvesTheRunAndRanksIt) {
    if (!fs::exists(std::string(ZELVOR_BUILD_DIR) + "/zelvor_server"))
        GTEST_SKIP() << "built without the server";
    RealServer server(path(""));
    ASSERT_FALSE(server.url().empty()) << "build/zelvor_server did not start";
    // The server replays the run in its own time: enough frames (a few
    // seconds of the runner's) for the game to hear that it is proven. A
    // server just started on a busy machine (the sanitizers, tests side by
    // side) may still be loading its engine when the game stops asking, so
    // a fresh game tries again once it has warmed up.
    bool proven = false;
    for (int attempt = 1; attempt <= 3 && !proven; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        fs::remove_all(path("writable"));
        const RunResult r = runHeadless(
            60000, thornRun("real.jsonl", {"--server", server.url(), "--player", "Ada"}));
        ASSERT_EQ(r.status, 0) << r.err;
        for (const Json& e : events(readTrace(path("real.jsonl")), "notice"))
            proven = proven || e["text"].text.rfind("Sent - proven", 0) == 0;
        EXPECT_TRUE(zelvor::loadQueue(path("writable")).runs.empty()) << "taken by the server";
    }
    EXPECT_TRUE(proven);
}

}  // namespace

namespace {

TEST_F(OnlineE2E, TheGhostRunsTheReplayedHerosPathAndChangesNothing) {
    // The thorn run sets a best: its path is kept as the next run's ghost.
    const RunResult first = runHeadless(150, thornRun("first.jsonl", {}));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::optional<zelvor::GhostPath> ghost =
        zelvor::parseGhost(readFile(path("writable/best-ghost.txt")));
    ASSERT_TRUE(ghost);
    // The path is the replayed hero's, frame for frame, while it lives.
    const RunResult replay = run({"--replay", "best", "--headless", "--writable", path("writable"),
                                  "--library", fixture("runner_thorn.plist"), "--resources",
                                  ZELVOR_TEST_RESOURCES, "--trace", path("replay.jsonl")});
    ASSERT_EQ(replay.status, 0) << replay.err;
    std::vector<engine::Vec2> replayed;
    for (const auto& [frame, line] : frameLines(readTrace(path("replay.jsonl")))) {
        const Json& hero = line["hero"];
        if (hero.isNull() || hero["dead"].b)
            break;
        replayed.emplace_back(static_cast<float>(hero["x"].number),
                              static_cast<float>(hero["y"].number));
    }
    ASSERT_GT(replayed.size(), 60u);
    ASSERT_EQ(ghost->points.size(), replayed.size());
    for (size_t i = 0; i < replayed.size(); ++i) {
        EXPECT_EQ(ghost->points[i].x, replayed[i].x) << i;
        EXPECT_EQ(ghost->points[i].y, replayed[i].y) << i;
    }

    // Four tries, the later ones raced by the first's ghost: shown or
    // hidden (the stored switch), the game plays the same, byte for byte.
    const auto tries = [&](const std::string& name, bool ghostOn) {
        const std::string folder = path("tries-" + name);
        fs::create_directories(folder);
        if (!ghostOn) {
            writeFile(folder + "/UserDefault.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>ghostEnabled</key><string>false</string></dict></plist>\n");
        }
        const RunResult r = run(
            {"--headless", "--frames", "215", "--resources", ZELVOR_TEST_RESOURCES, "--writable",
             folder, "--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
             "--input", std::string(ZELVOR_SOURCE_DIR) + "/tests/golden/retries.txt", "--trace",
             path(name + ".jsonl"), "--screenshot", path(name + ".png")});
        EXPECT_EQ(r.status, 0) << r.err;
    };
    tries("on", true);
    tries("off", false);
    EXPECT_EQ(readFile(path("on.jsonl")), readFile(path("off.jsonl")));
    // ... and the ghost is there to see in the second try.
    EXPECT_NE(readFile(path("on.png")), readFile(path("off.png")));
}

}  // namespace

namespace {

TEST_F(OnlineE2E, TheFirstStartScreensBoardsEntryOpensTheBoards) {
    OnlineTestServer server;
    // A tap on "BOARDS (B)" at the bottom of the start screen (960 x 640).
    const RunResult r = runHeadless(
        20, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
             "--input", script("tap.txt", "5 touch down 620 45\n6 touch up 620 45\n"), "--trace",
             path("boards.jsonl"), "--server", server.url(), "--player", "Ada"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> boards;
    for (const Json& e : events(readTrace(path("boards.jsonl")), "online"))
        if (e["action"].text == "board")
            boards.push_back(e["detail"].text);
    EXPECT_EQ(boards, std::vector<std::string>{"0 rows"});
    // ... and the hero never heard the tap: it runs on, no jump.
    EXPECT_TRUE(events(readTrace(path("boards.jsonl")), "jump").empty());
}

}  // namespace

namespace {

// The lines a trace wrote in frames from+1 .. from+count, numbered from 1,
// without what the network did.
std::vector<std::string> framesFrom(const std::string& trace, long from, long count) {
    std::vector<std::string> out;
    for (const std::string& line : gameLines(trace)) {
        constexpr std::string_view kFrame = "{\"frame\":";
        if (line.rfind(kFrame, 0) != 0)
            continue;
        const long frame = std::atol(line.c_str() + kFrame.size());
        if (frame <= from || frame > from + count)
            continue;
        const size_t end = line.find_first_not_of("0123456789", kFrame.size());
        out.push_back(std::string(kFrame) + std::to_string(frame - from) + line.substr(end));
    }
    return out;
}

// The frame of the trace's first online event of `action` with `detail`, or -1.
long onlineEventFrame(const std::vector<Json>& trace, const std::string& action,
                      const std::string& detail, long notBefore = 0) {
    for (const Json& e : events(trace, "online"))
        if (e["action"].text == action && e["detail"].text == detail &&
            e["frame"].number >= static_cast<double>(notBefore))
            return static_cast<long>(e["frame"].number);
    return -1;
}

class WatchE2E : public OnlineE2E {
  protected:
    // Ada's thorn run, sent to the server at `url` as her best; its record.
    std::string adaPlays(const std::string& url) {
        std::vector<std::string> args = {
            "--headless",          "--frames",   "400",      "--resources",
            ZELVOR_TEST_RESOURCES, "--writable", path("ada")};
        for (const std::string& a : thornRun("ada.jsonl", {"--server", url, "--player", "Ada"}))
            args.push_back(a);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readFile(path("ada/best-run.txt"));
    }
    // Bo on his start screen with the boards' keys of `keys`.
    RunResult boWatches(const std::string& url, long frames, const std::string& keys) {
        return run({"--headless",
                    "--frames",
                    std::to_string(frames),
                    "--resources",
                    ZELVOR_TEST_RESOURCES,
                    "--writable",
                    path("bo"),
                    "--scene",
                    "play",
                    "--seed",
                    "2",
                    "--library",
                    fixture("runner_thorn.plist"),
                    "--input",
                    script("bo.txt", keys),
                    "--trace",
                    path("bo.jsonl"),
                    "--server",
                    url,
                    "--player",
                    "Bo"});
    }
    // Replays `record` and checks that Bo's trace played it frame for frame,
    // then left it; the frame Bo's watch started in (-1 when it did not).
    long expectPlayedAsReplayed(const std::string& record) {
        const long frames = zelvor::host::parseRecordedRun(record).run.frames;
        EXPECT_GT(frames, 100);
        writeFile(path("watched.txt"), record);
        const RunResult r = run({"--replay", path("watched.txt"), "--headless", "--library",
                                 fixture("runner_thorn.plist"), "--resources",
                                 ZELVOR_TEST_RESOURCES, "--trace", path("replay.jsonl")});
        EXPECT_EQ(r.status, 0) << r.err;

        const std::vector<Json> live = readTrace(path("bo.jsonl"));
        const long from = onlineEventFrame(live, "watch", "Ada");
        EXPECT_GT(from, 0) << "no watch started";
        if (from <= 0)
            return -1;
        EXPECT_EQ(onlineEventFrame(live, "watch", "left"), from + frames);
        const std::vector<std::string> watched =
            framesFrom(readFile(path("bo.jsonl")), from, frames);
        std::vector<std::string> replayed = framesFrom(readFile(path("replay.jsonl")), 0, frames);
        // The replay's process makes the game's manager, which asks for its
        // advert once; a watch plays inside a game that has done so long ago.
        const std::string launchAd = "{\"frame\":1,\"event\":\"host\",\"method\":\"showAd\"}";
        EXPECT_EQ(replayed.empty() ? std::string() : replayed.front(), launchAd);
        std::erase(replayed, launchAd);
        EXPECT_EQ(watched.size(), replayed.size());
        for (size_t i = 0; i < std::min(watched.size(), replayed.size()); ++i) {
            EXPECT_EQ(watched[i], replayed[i]) << i;
            if (watched[i] != replayed[i])
                break;
        }
        return from;
    }
};

// B opens the boards, Enter watches the first row (Ada's), R races it.
const char* const kWatchKeys =
    "3 key down B\n4 key up B\n6 key down ENTER\n7 key up ENTER\n30 key down R\n31 key up R\n";

TEST_F(WatchE2E, AWatchedRowPlaysAsItsReplayAndRacingItKeepsItsPath) {
    OnlineTestServer server;
    const std::string record = adaPlays(server.url());
    ASSERT_EQ(server.runs().size(), 1u);
    const long frames = zelvor::host::parseRecordedRun(record).run.frames;
    const RunResult bo = boWatches(server.url(), frames + 40, kWatchKeys);
    ASSERT_EQ(bo.status, 0) << bo.err;
    const long from = expectPlayedAsReplayed(record);
    ASSERT_GT(from, 0);
    const std::vector<Json> live = readTrace(path("bo.jsonl"));

    // R made the watched run the ghost to race: its path is the replayed
    // hero's, frame for frame, while it lives.
    const std::optional<zelvor::GhostPath> ghost =
        zelvor::parseGhost(readFile(path("bo/race-ghost.txt")));
    ASSERT_TRUE(ghost);
    std::vector<engine::Vec2> hero;
    for (const auto& [frame, line] : frameLines(readTrace(path("replay.jsonl")))) {
        if (line["hero"].isNull() || line["hero"]["dead"].b)
            break;
        hero.emplace_back(static_cast<float>(line["hero"]["x"].number),
                          static_cast<float>(line["hero"]["y"].number));
    }
    ASSERT_GT(hero.size(), 60u);
    ASSERT_EQ(ghost->points.size(), hero.size());
    for (size_t i = 0; i < hero.size(); ++i) {
        EXPECT_EQ(ghost->points[i].x, hero[i].x) << i;
        EXPECT_EQ(ghost->points[i].y, hero[i].y) << i;
    }

    // Ada's score stayed hers: Bo has no best, nothing of his was sent, and
    // he is back on a start screen of his own with the boards open.
    EXPECT_FALSE(fs::exists(path("bo/best-run.txt")));
    EXPECT_FALSE(fs::exists(path("bo/best-ghost.txt")));
    {
        engine::AutoreleasePool pool;
        engine::UserDefault store(path("bo/"));
        EXPECT_EQ(store.getIntegerForKey("highScore", 0), 0);
        EXPECT_EQ(store.getIntegerForKey("countDiamonds", 0), 0);
        EXPECT_EQ(store.getStringForKey(zelvor::kRaceGhostNameKey, ""), "Ada");
    }
    EXPECT_EQ(server.runs().size(), 1u);
    EXPECT_EQ(onlineEventFrame(live, "board", "1 rows", from + frames + 1), from + frames + 1);
    const auto after = frameLines(live);
    ASSERT_TRUE(after.count(from + frames + 5));
    EXPECT_EQ(after.at(from + frames + 5)["scene"].text, "play");
    EXPECT_FALSE(after.at(from + frames + 5)["hero"]["dead"].b);
}

}  // namespace

namespace {

TEST_F(WatchE2E, AWatchedRunOnTheShippedBlocksDrawsTheBlocksItsReplayDraws) {
    // Taps on the shipped blocks, whose choice is the seed's random draws.
    zelvor::host::RecordedRun header;
    header.seed = 7;
    header.scene = zelvor::host::StartScene::Play;
    header.frames = 400;
    std::string why;
    ASSERT_TRUE(zelvor::host::identifyLibrary(
        std::string(ZELVOR_TEST_RESOURCES) + "/plists/zelvor_levelDict.plist", header.library, why))
        << why;
    std::string record = zelvor::host::formatRecordedRun(header, {});
    for (int f = 5; f < 390; f += 23)
        record += std::to_string(f) + " touch down 480 400\n" + std::to_string(f + 1) +
                  " touch up 480 400\n";
    OnlineTestServer server;
    server.listRun("Ada", record, 10);
    const RunResult bo =
        run({"--headless", "--frames", "430", "--resources", ZELVOR_TEST_RESOURCES, "--writable",
             path("bo"), "--scene", "play", "--seed", "2", "--input",
             script("bo.txt", "3 key down B\n4 key up B\n6 key down ENTER\n"), "--trace",
             path("bo.jsonl"), "--server", server.url(), "--player", "Bo"});
    ASSERT_EQ(bo.status, 0) << bo.err;
    std::vector<std::string> args = {"--replay",          path("watched.txt"),   "--headless",
                                     "--resources",       ZELVOR_TEST_RESOURCES, "--trace",
                                     path("replay.jsonl")};
    writeFile(path("watched.txt"), record);
    ASSERT_EQ(run(args).status, 0);
    const std::vector<Json> live = readTrace(path("bo.jsonl"));
    const long from = onlineEventFrame(live, "watch", "Ada");
    ASSERT_GT(from, 0);
    std::vector<std::string> watched, replayed;
    for (const Json& e : events(live, "block"))
        if (e["frame"].number > static_cast<double>(from) &&
            e["frame"].number <= static_cast<double>(from + header.frames))
            watched.push_back(e["name"].text + (e["mirrored"].b ? " mirrored" : ""));
    for (const Json& e : events(readTrace(path("replay.jsonl")), "block"))
        replayed.push_back(e["name"].text + (e["mirrored"].b ? " mirrored" : ""));
    ASSERT_GE(replayed.size(), 2u);
    EXPECT_EQ(watched, replayed);
}

TEST_F(WatchE2E, TheRealServersListedRunPlaysAsItsReplay) {
    if (!fs::exists(std::string(ZELVOR_BUILD_DIR) + "/zelvor_server"))
        GTEST_SKIP() << "built without the server";
    RealServer server(path(""));
    ASSERT_FALSE(server.url().empty()) << "build/zelvor_server did not start";
    adaPlays(server.url());
    // The server lists the run once its replay has proven it.
    httplib::Client http(server.url());
    std::string run;
    const auto started = std::chrono::steady_clock::now();
    while (run.empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        if (auto board = http.Get("/v1/boards/all"); board && board->status == 200) {
            const size_t at = board->body.find("\"run\":\"");
            if (at != std::string::npos)
                run = board->body.substr(at + 7, board->body.find('"', at + 7) - at - 7);
        }
        if (run.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(run.empty()) << "the server never listed Ada's run";
    const auto record = http.Get("/v1/runs/" + run + "/record");
    ASSERT_TRUE(record && record->status == 200);
    const long frames = zelvor::host::parseRecordedRun(record->body).run.frames;
    const RunResult bo = boWatches(server.url(), frames + 20,
                                   "3 key down B\n4 key up B\n6 key down ENTER\n7 key up ENTER\n");
    ASSERT_EQ(bo.status, 0) << bo.err;
    EXPECT_GT(expectPlayedAsReplayed(record->body), 0);
}

}  // namespace

namespace {

TEST_F(WatchE2E, ARowThatCannotBeWatchedSaysWhyAndTheBoardsStayUsable) {
    // Ada's thorn run, played offline, and what a server might hand out instead.
    std::vector<std::string> args = {"--headless",          "--frames",   "400",      "--resources",
                                     ZELVOR_TEST_RESOURCES, "--writable", path("ada")};
    for (const std::string& a : thornRun("ada.jsonl", {}))
        args.push_back(a);
    ASSERT_EQ(run(args).status, 0);
    const std::string record = readFile(path("ada/best-run.txt"));
    const auto changed = [&record](const std::string& from, const std::string& to) {
        std::string text = record;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    using Fault = OnlineTestServer::Fault;
    struct Case {
        const char* what;
        Fault fault;
        std::string record;
        std::string says;
    };
    const Case cases[] = {
        {"server error", Fault::Error500, record, "Cannot watch: something broke"},
        {"a 50 MB answer", Fault::Huge, record, "Cannot watch: "},
        {"not a record", Fault::None, std::string(3000, '\x01') + "\n",
         "Cannot watch: not a run record"},
        {"another version", Fault::None,
         changed("# simulation: " + std::to_string(zelvor::kSimulationVersion),
                 "# simulation: 999"),
         "Cannot watch: played by another version of the game"},
        {"another screen", Fault::None, changed("# window: 960x640", "# window: 1136x640"),
         "Cannot watch: played on a 1136x640 screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnlineTestServer server;
        server.listRun("Ada", c.record, 4);
        server.setFault(c.fault, "/v1/runs/r1/record");
        // B, Enter on Ada's row, then the Today tab (Right) and Escape.
        const RunResult bo = boWatches(server.url(), 30,
                                       "3 key down B\n4 key up B\n6 key down ENTER\n"
                                       "7 key up ENTER\n10 key down RIGHT\n11 key up RIGHT\n"
                                       "14 key down ESC\n15 key up ESC\n");
        ASSERT_EQ(bo.status, 0) << bo.err;
        const std::vector<Json> trace = readTrace(path("bo.jsonl"));
        std::vector<std::string> watches;
        for (const Json& e : events(trace, "online"))
            if (e["action"].text == "watch")
                watches.push_back(e["detail"].text);
        ASSERT_EQ(watches.size(), 1u) << "one line, and no watch";
        EXPECT_EQ(watches[0].rfind(c.says, 0), 0u) << watches[0];
        EXPECT_LE(watches[0].size(), 80u);
        EXPECT_GT(onlineEventFrame(trace, "board", "0 rows", 10), 0) << "the Today tab answered";
        const auto frames = frameLines(trace);
        ASSERT_TRUE(frames.count(30));
        EXPECT_EQ(frames.at(30)["scene"].text, "play");
        EXPECT_FALSE(frames.at(30)["hero"]["dead"].b);
        EXPECT_TRUE(events(trace, "jump").empty()) << "no key reached the hero";
    }
}

}  // namespace
