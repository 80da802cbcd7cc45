// What the server answered for, it keeps: runs sent by many clients while the
// server is killed with SIGKILL again and again all end verified, each once,
// nothing listed twice; and on PostgreSQL two servers and two workers on one
// database serve the same boards and replay each run once.
//
// ZELVOR_KILL_RUNS and ZELVOR_KILLS set the kill test's size (100 runs and 3
// kills unless told; the full test is 1000 and 10).

#include <signal.h>
#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "server/Database.h"

namespace server_test {
namespace {

long envNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atol(v) : fallback;
}

// Every run's id and how many times a verdict was kept for it.
std::map<std::string, int> replaysOf(const std::string& url) {
    zelvor::server::DbTarget target;
    std::string error;
    EXPECT_TRUE(zelvor::server::parseDbUrl(url, "", target, error)) << error;
    zelvor::server::Database db(target, 1);
    soci::session sql(db.pool());
    std::vector<std::string> ids(100000);
    std::vector<int> replays(ids.size());
    sql << "SELECT id, replays FROM runs", soci::into(ids), soci::into(replays);
    std::map<std::string, int> out;
    for (size_t i = 0; i < ids.size(); ++i)
        out[ids[i]] = replays[i];
    return out;
}

class ServerDurability : public ServerTest {
  protected:
    // One real run of the game on the thorn library; copies of it differ
    // only in a comment line, so each is a run of its own.
    std::string baseRecord() {
        writeFile(path("tap.txt"), "5 touch down 480 400\n6 touch up 480 400\n");
        const GameRun r =
            runGame({"--headless", "--scene", "play", "--seed", "1", "--frames", "150", "--input",
                     path("tap.txt"), "--library", fixture("runner_thorn.plist"), "--resources",
                     ZELVOR_TEST_RESOURCES, "--writable", path("game")});
        EXPECT_EQ(r.status, 0) << r.err;
        return readFile(path("game/best-run.txt"));
    }
    static std::string copyOf(const std::string& record, long i) {
        const size_t line = record.find('\n') + 1;
        return record.substr(0, line) + "# copy: " + std::to_string(i) + "\n" + record.substr(line);
    }
    // Waits until nothing is queued; false after `seconds`.
    static bool drained(Api& api, double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            const Reply r = api.get("/v1/health");
            if (r.status == 200 && r.js()["queued"] == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_P(ServerDurability, RunsAnsweredForSurviveKillsAndAreVerifiedOnce) {
    const long runs = envNumber("ZELVOR_KILL_RUNS", 100);
    const long kills = envNumber("ZELVOR_KILLS", 3);
    const int clients = 20;
    const std::string record = baseRecord();
    ASSERT_FALSE(record.empty());
    const std::vector<std::string> flags = {"--library",      fixture("runner_thorn.plist"),
                                            "--rate-player",  "100000",
                                            "--rate-address", "1000000"};
    startServer(flags);
    ASSERT_NE(api_, nullptr);
    // Restarted on the same port while it can be had; on another one when
    // something else took it meanwhile (the clients follow).
    std::atomic<int> port{servers_.back()->port()};
    std::vector<std::pair<std::string, std::string>> players;
    for (int c = 0; c < clients; ++c)
        players.push_back(newPlayer(api(), "Client " + std::to_string(c)));

    std::mutex mutex;
    std::set<std::string> answered;  // runs answered with 200 or 202
    std::atomic<long> next{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            int at = port;
            auto client = std::make_unique<Api>(at);
            for (long i; (i = next.fetch_add(1)) < runs;) {
                const std::string body = copyOf(record, i);
                // Sent until answered: a server killed mid-request is asked
                // again, and the same record is the same run.
                for (int attempt = 0; attempt < 2000; ++attempt) {
                    if (port != at) {
                        at = port;
                        client = std::make_unique<Api>(at);
                    }
                    const Reply r =
                        client->post("/v1/runs", body, players[size_t(c)].second, "text/plain");
                    if (r.status == 202 || r.status == 200) {
                        std::lock_guard<std::mutex> lock(mutex);
                        answered.insert(r.js()["run"].get<std::string>());
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        });
    }
    // The killer: SIGKILL at random moments, then the server again on the
    // same port and database.
    std::mt19937 random(20270104);
    for (long k = 0; k < kills; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
        servers_.back()->kill(SIGKILL);
        EXPECT_EQ(servers_.back()->wait(), 128 + SIGKILL);
        std::string error;
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto restarted = std::make_unique<ServerProcess>();
            std::vector<std::string> all = {"--db", db_};
            all.insert(all.end(), flags.begin(), flags.end());
            all.insert(all.end(), {"--port", attempt < 10 ? std::to_string(port) : "0"});
            if (restarted->start(all, error) && restarted->port() > 0) {
                port = restarted->port();
                api_ = std::make_unique<Api>(port);
                servers_.back() = std::move(restarted);
                error.clear();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(error, "") << "restart " << k;
    }
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(static_cast<long>(answered.size()), runs) << "some runs were never answered";
    ASSERT_TRUE(drained(api(), 120)) << "the queue did not empty";

    for (const std::string& run : answered) {
        const json j = api().get("/v1/runs/" + run).js();
        EXPECT_EQ(j["status"], "verified") << run << " " << j.dump();
    }
    const std::map<std::string, int> kept = replaysOf(db_);
    EXPECT_EQ(static_cast<long>(kept.size()), runs) << "a run was kept twice, or lost";
    for (const auto& [id, replays] : kept)
        EXPECT_EQ(replays, 1) << id;
    const json board = api().get("/v1/boards/all?limit=100").js();
    EXPECT_EQ(board["total"], std::min<long>(clients, runs)) << board.dump();
    std::set<std::string> listed;
    for (const json& e : board["entries"])
        EXPECT_TRUE(listed.insert(e["player"].get<std::string>()).second) << board.dump();
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerDurability,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

class ServerScale : public ServerDurability {};

TEST_P(ServerScale, TwoServersAndTwoWorkersShareOneDatabase) {
    const std::string record = baseRecord();
    ASSERT_FALSE(record.empty());
    const std::vector<std::string> held = {"--library", fixture("runner_thorn.plist")};
    std::vector<std::string> server = held;
    server.push_back("--no-replay");
    ServerProcess& a = startServer(server);
    ServerProcess& b = startServer(server);
    for (int w = 0; w < 2; ++w) {
        std::vector<std::string> worker = held;
        worker.push_back("--worker");
        startServer(worker);
    }
    ASSERT_GT(a.port(), 0);
    ASSERT_GT(b.port(), 0);
    Api apiA(a.port()), apiB(b.port());
    auto [player, token] = newPlayer(apiA, "Alice");
    auto [other, otherToken] = newPlayer(apiB, "Bob");
    const int runs = 40;
    std::vector<std::string> ids;
    for (int i = 0; i < runs; ++i) {
        Api& api = i % 2 ? apiB : apiA;
        const Reply r =
            api.post("/v1/runs", copyOf(record, i), i % 4 < 2 ? token : otherToken, "text/plain");
        ASSERT_EQ(r.status, 202) << r.body;
        ids.push_back(r.js()["run"]);
    }
    ASSERT_TRUE(drained(apiA, 60));
    for (const std::string& id : ids)
        EXPECT_EQ(apiB.get("/v1/runs/" + id).js()["status"], "verified") << id;
    for (const auto& [id, replays] : replaysOf(db_))
        EXPECT_EQ(replays, 1) << id;
    const std::string boardA = apiA.get("/v1/boards/all").body;
    EXPECT_EQ(boardA, apiB.get("/v1/boards/all").body);
    EXPECT_EQ(json::parse(boardA)["total"], 2) << boardA;
}

// Worker processes are PostgreSQL's: with SQLite one process replays.
INSTANTIATE_TEST_SUITE_P(Engines, ServerScale, testing::Values(Engine::Postgres), engineName);

}  // namespace
}  // namespace server_test
