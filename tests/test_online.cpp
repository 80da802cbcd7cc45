// The game's side of playing together, below the screens: JSON from a
// server, the desktop's requests, the files kept in the data folder and the
// client's way with a server that answers, fails or is not there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "EngineFixture.h"
#include "OnlineTestServer.h"
#include "engine/backend/curl/CurlHttpClient.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Json.h"
#include "game/Daily.h"
#include "online/Ghost.h"
#include "online/OnlineClient.h"
#include "online/OnlineStore.h"

namespace {

namespace fs = std::filesystem;
using zelvor::testing::OnlineTestServer;
using Fault = OnlineTestServer::Fault;

// Binary mode keeps every byte as it is on disk. A file that cannot be opened reads as an empty
// string, with no error, so a comparison of two reads also holds when both files are missing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- JSON -------------------------------------------------------------------

TEST(OnlineJson, RefusesWhatIsNotJsonWithoutThrowing) {
    // Balanced brackets are well-formed JSON, so this text can be refused only for its depth. A
    // parser that recursed without a limit would run out of stack here instead of returning.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& text : {std::string("{\"run\":\"r1\",\"sta"), std::string("<html>"),
                                    std::string(""), deep, std::string("{\"a\":1}junk")}) {
        // Declared inside the loop so that a message left by an earlier text cannot satisfy the
        // check for this one.
        std::string why;
        EXPECT_FALSE(engine::JsonValue::parse(text, &why)) << text.substr(0, 20);
        EXPECT_FALSE(why.empty());
    }
}

TEST(OnlineJson, ReadsMembersWithFallbacksForOtherTypes) {
    const auto v = engine::JsonValue::parse(
        R"({"name":"Ada","rank":12,"score":1.5,"big":1e300,"list":[1,"x"],"flag":true})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->stringOr("name", "?"), "Ada");
    EXPECT_EQ(v->stringOr("rank", "?"), "?");  // a number is no string
    EXPECT_EQ(v->integer("rank"), 12);
    EXPECT_FALSE(v->integer("score"));  // not whole
    EXPECT_FALSE(v->integer("big"));    // out of range
    EXPECT_FALSE(v->integer("name"));
    EXPECT_EQ(v->find("list")->items().size(), 2u);
    EXPECT_TRUE(v->boolOr("flag", false));
    EXPECT_EQ(engine::jsonQuoted("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\u0001\"");
}

// --- the daily climb's seed ---------------------------------------------------

TEST(OnlineDaily, SeedIsTheDatesFnv1aAndDatesAreChecked) {
    // FNV-1a of "zelvor daily 2027-01-04", byte by byte.
    uint32_t h = 2166136261u;
    // The hash is worked out here without dailySeed(), so a change to its prefix or its arithmetic
    // shows up. FNV-1a mixes the byte in before it multiplies, and the product wraps modulo 2^32
    // because h is unsigned.
    for (char c : std::string("zelvor daily 2027-01-04")) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    EXPECT_EQ(zelvor::dailySeed("2027-01-04"), h);
    EXPECT_NE(zelvor::dailySeed("2027-01-05"), h);
    EXPECT_EQ(zelvor::utcDate(0), "1970-01-01");
    // 1799020800 is exactly 20822 days of 86400 seconds, so this is the first second of the day:
    // one second less would belong to 2027-01-03.
    EXPECT_EQ(zelvor::utcDate(1799020800), "2027-01-04");
    // The shape and the calendar both count: 29 February passes in 2028, a leap year, and fails in
    // 2027, while "2027-1-04" names a real day but lacks the padding zero.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"2027-01-04", true},  {"2028-02-29", true}, {"2027-02-29", false},
                 {"2027-13-01", false}, {"2027-1-04", false}, {"../../etc", false},
                 {"2027-01-32", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(zelvor::isDate(c.text), c.ok) << c.text;
}

// --- the desktop's requests ---------------------------------------------------

TEST(OnlineHttp, AWaitingClientHasTheAnswerAtTheNextDelivery) {
    OnlineTestServer server;
    // With true, deliver() waits until the pending answer is in, which is why a single call is
    // enough below.
    engine::CurlHttpClient http(true);
    int status = 0;
    std::string body;
    engine::HttpRequest r;
    r.url = server.url() + "/v1/daily";
    // The callback writes to locals by reference, so they have to live until deliver() has run it.
    http.send(r, [&](const engine::HttpResponse& a) {
        status = a.status;
        body = a.body;
    });
    EXPECT_EQ(status, 0) << "never from inside send()";
    http.deliver();
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("\"seed\""), std::string::npos);
    EXPECT_EQ(http.pending(), 0u);
}

TEST(OnlineHttp, FailuresSayWhatHappenedInOneLine) {
    OnlineTestServer server;
    int closedPort = 0;
    {
        // The server is started only to obtain a port number and is gone at the closing brace.
        // Nothing listens on that port afterwards, so the first case meets a refused connection.
        OnlineTestServer gone;
        closedPort = gone.port();
    }
    engine::CurlHttpClient http(true);
    // Status 0 means that no usable answer came, and the error then says why; an oversized answer
    // counts as none. The 429 is a real answer, so its status comes through with the 2 seconds the
    // server asked for. A retryAfter of -1 means that no wait was given.
    struct Case {
        std::string url;
        Fault fault;
        double timeout;
        int status;
        const char* error;
        int retryAfter;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/v1/daily", Fault::None, 10, 0,
         "cannot reach", -1},
        {server.url() + "/v1/daily", Fault::Huge, 10, 0, "is over 1 MiB", -1},
        {server.url() + "/v1/daily", Fault::TooMany, 10, 429, "", 2},
        {server.url() + "/v1/daily", Fault::Slow, 0.3, 0, "no answer from", -1},
    };
    for (const Case& c : cases) {
        server.setFault(c.fault);
        engine::HttpRequest r;
        r.url = c.url;
        r.timeoutSeconds = c.timeout;
        engine::HttpResponse got;
        // A fresh `got` is filled within the same pass, because deliver() waits for the answer or
        // for the timeout before it returns.
        http.send(r, [&](const engine::HttpResponse& a) { got = a; });
        http.deliver();
        EXPECT_EQ(got.status, c.status) << c.url;
        EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
        EXPECT_EQ(got.error.find('\n'), std::string::npos);
        EXPECT_EQ(got.retryAfterSeconds, c.retryAfter);
    }
    server.setFault(Fault::None);
}

TEST(OnlineHttp, AWindowsClientNeverWaitsOnASlowServer) {
    OnlineTestServer server;
    server.setFault(Fault::Slow);
    // With false, deliver() only hands over what has already arrived and returns at once, so a
    // frame is not held up by the network.
    engine::CurlHttpClient http(false);
    bool called = false;
    engine::HttpRequest r;
    r.url = server.url() + "/v1/daily";
    http.send(r, [&](const engine::HttpResponse&) { called = true; });
    const auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 30; ++frame)
        http.deliver();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(called);
    EXPECT_EQ(http.pending(), 1u);
    // Thirty frames' deliveries against a server that takes ten seconds.
    EXPECT_LT(seconds, 2.0);
    // Drops the request while `called`, which its callback refers to, still exists: locals are
    // destroyed in reverse order, so `called` would go before the client.
    http.cancelAll();
    EXPECT_EQ(http.pending(), 0u);
}

// --- the data folder ------------------------------------------------------------

TEST(OnlineStore, TheQueueKeepsAnyRecordBytesAndADamagedOneIsKeptAside) {
    const std::string folder = testing_support::makeTempFolder("online-store");
    engine::FileUtils files;
    files.setWritablePath(folder);
    zelvor::RunQueue queue;
    queue.nextId = 7;
    queue.runs.push_back({5, zelvor::RunKind::Best, "", "# a\nrun 1 best - 3\n5 touch down 1 2\n"});
    // The length has to be given: built from the literal alone, the string would end at the
    // leading NUL and be empty. Records with NULs and line breaks show that the queue file cannot
    // be read back by splitting it into lines.
    queue.runs.push_back({6, zelvor::RunKind::Daily, "2027-01-04", std::string("\0\n\n", 3)});
    ASSERT_TRUE(zelvor::saveQueue(files, queue));
    const zelvor::RunQueue back = zelvor::loadQueue(folder);
    ASSERT_EQ(back.runs.size(), 2u);
    EXPECT_EQ(back.nextId, 7u);
    EXPECT_EQ(back.runs[0].record, queue.runs[0].record);
    EXPECT_EQ(back.runs[1].kind, zelvor::RunKind::Daily);
    EXPECT_EQ(back.runs[1].date, "2027-01-04");
    EXPECT_EQ(back.runs[1].record, queue.runs[1].record);

    // Torn in the middle of a record (by hand: our writes are atomic).
    const std::string path = folder + "/" + zelvor::kQueueFile;
    const std::string text = readFile(path);
    // The temporary stream is closed at the end of this statement, so the shortened text is on
    // disk before loadQueue() reads it. Cutting four bytes leaves the last record shorter than it
    // was saved.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 4);
    // A damaged queue loads as an empty one rather than as the runs before the tear; the file
    // itself survives under the new name checked next.
    EXPECT_TRUE(zelvor::loadQueue(folder).runs.empty());
    EXPECT_TRUE(fs::exists(path + ".damaged-1"));
    fs::remove_all(folder);
}

TEST(OnlineStore, ThePlayersTokenIsForItsOwnerAlone) {
    const std::string folder = testing_support::makeTempFolder("online-player");
    engine::FileUtils files;
    files.setWritablePath(folder);
    zelvor::OnlinePlayer p{"http://127.0.0.1:1", "p1", "secret-token", "Ada"};
    ASSERT_TRUE(zelvor::savePlayer(files, p));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/" + zelvor::kPlayerFile).c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries. What remains must be read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const zelvor::OnlinePlayer back = zelvor::loadPlayer(folder);
    EXPECT_EQ(back.token, "secret-token");
    EXPECT_EQ(back.name, "Ada");
    // A name with a line break would forge another line: refused.
    p.name = "Ada\ntoken x";
    EXPECT_FALSE(zelvor::savePlayer(files, p));
    fs::remove_all(folder);
}

// A second game on a folder the first one holds writes nothing of its
// online life either: not the player, not the queue, not a forgotten player.
TEST(OnlineStore, AFolderAnotherGameHoldsIsNotWritten) {
    const std::string folder = testing_support::makeTempFolder("online-held");
    engine::FileUtils first;
    first.setWritablePath(folder);
    zelvor::RunQueue queue;
    queue.runs.push_back({1, zelvor::RunKind::Best, "", "# a\n"});
    ASSERT_TRUE(zelvor::saveQueue(first, queue));
    const std::string before = readFile(folder + "/" + zelvor::kQueueFile);

    // Both objects live in one process, so the hold on the folder belongs to a FileUtils object
    // and not to the process. `first` stays in scope to the end of the test, which keeps the
    // folder held throughout.
    engine::FileUtils second;
    second.setWritablePath(folder);
    ASSERT_TRUE(second.isWritableReadOnly());
    // The second run makes the queue differ from the saved one, so a write that slipped through
    // would change the bytes compared below.
    queue.runs.push_back({2, zelvor::RunKind::Best, "", "# b\n"});
    EXPECT_FALSE(zelvor::saveQueue(second, queue));
    EXPECT_FALSE(zelvor::savePlayer(second, {"http://127.0.0.1:1", "p1", "token", "Ada"}));
    EXPECT_FALSE(zelvor::forgetPlayer(second));
    EXPECT_EQ(readFile(folder + "/" + zelvor::kQueueFile), before);
    EXPECT_FALSE(fs::exists(folder + "/" + zelvor::kPlayerFile));
    fs::remove_all(folder);
}

// --- the client -------------------------------------------------------------------

class OnlineClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing_support::makeTempFolder("online-client");
        files_.setWritablePath(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The client is given a pointer to files_ and an observer that captures the fixture, and it
    // works through `http`, so it must not outlive either. Tests declare `http` before the client
    // for that reason. The date is fixed to keep events predictable. They are stored as action,
    // status and detail, such as "submit 202 queued", and clients made in the same test add to the
    // same list.
    std::unique_ptr<zelvor::OnlineClient> client(const std::string& url, engine::HttpClient& http,
                                                 const std::string& name = "Ada") {
        auto c = std::make_unique<zelvor::OnlineClient>(
            http, zelvor::OnlineClient::Setup{url, &files_, name, "2027-01-04"});
        c->setEventObserver([this](const zelvor::OnlineEvent& e) {
            events_.push_back(e.action + " " + std::to_string(e.status) + " " + e.detail);
        });
        return c;
    }
    // Frames as the runner runs them: answers first, then the frame.
    static void frames(zelvor::OnlineClient& c, engine::HttpClient& http, int n) {
        // What a tick sends is answered at the earliest by the deliver() of the next pass, so a
        // chain of requests, each needing the answer before it, takes several frames. Callers
        // choose n to match.
        for (int i = 0; i < n; ++i) {
            http.deliver();
            c.tick();
        }
    }
    // The score stands only in the first line and the touches are the same for every score, so
    // records with different scores are different texts.
    static std::string record(int score) {
        return "# zelvor best run: score " + std::to_string(score) +
               "\n# seed: 1\n# simulation: 1\n5 touch down 480 400\n6 touch up 480 400\n";
    }
    std::string folder_;
    engine::FileUtils files_;
    std::vector<std::string> events_;
};

TEST_F(OnlineClientTest, ASubmittedRunIsProvenRankedAndGoneFromTheQueue) {
    OnlineTestServer server;
    engine::CurlHttpClient http(true);
    auto c = client(server.url(), http);
    c->start();
    c->submit(record(41), zelvor::RunKind::Best);
    // No frame has run yet, so submit() itself must have written the run to disk. That is what
    // lets a run survive a game that ends before the server answers.
    EXPECT_EQ(zelvor::loadQueue(folder_).runs.size(), 1u) << "kept before it is sent";
    frames(*c, http, 10);
    EXPECT_EQ(c->submissionLine(), "Sent - proven #1 of all time");
    EXPECT_EQ(c->playerName(), "Ada");
    EXPECT_EQ(c->queuedRuns(), 0u);
    EXPECT_TRUE(zelvor::loadQueue(folder_).runs.empty());
    ASSERT_EQ(server.runs().size(), 1u);
    EXPECT_EQ(server.runs()[0].record, record(41));
    EXPECT_EQ(events_.front(), "daily 200 2027-01-04");
    EXPECT_NE(std::find(events_.begin(), events_.end(), "submit 202 queued"), events_.end());

    c->requestBoard(zelvor::BoardKind::AllTime, 0);
    frames(*c, http, 2);
    const zelvor::BoardPage& page = c->board(zelvor::BoardKind::AllTime);
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].score, 41);
    ASSERT_TRUE(page.you);
    EXPECT_EQ(page.you->rank, 1);
}

TEST_F(OnlineClientTest, AFailingServerLosesNothingAndTheRunGoesOnceItIsBack) {
    OnlineTestServer server;
    // An oversized answer reaches the client as status 0, just like a server that cannot be
    // reached, hence "when online". The other faults leave it with the "later" lines.
    struct Case {
        Fault fault;
        const char* line;
    } cases[] = {{Fault::Error500, "Will send later"},
                 {Fault::TooMany, "Server busy - will send later"},
                 {Fault::Truncated, "Will send later"},
                 {Fault::Hostile, "Will send later"},
                 {Fault::Huge, "Will send when online"}};
    // Serves both as the expected number of runs on the server, which lives through all the cases,
    // and as a way to give each run its own score: 10, 11, 12 and so on. A run stored twice would
    // put the server's count ahead of it.
    int sent = 0;
    for (const Case& k : cases) {
        engine::CurlHttpClient http(true);
        auto c = client(server.url(), http);
        c->start();
        frames(*c, http, 2);  // registered while the server was well
        server.setFault(k.fault);
        c->submit(record(10 + sent), zelvor::RunKind::Best);
        // Few enough frames to stay inside the wait after the failed try, so the line and the
        // queued run can still be seen.
        frames(*c, http, 3);
        EXPECT_EQ(c->submissionLine(), k.line) << static_cast<int>(k.fault);
        EXPECT_EQ(zelvor::loadQueue(folder_).runs.size(), 1u);
        server.setFault(Fault::None);
        // The loop does not sleep, so the wait has to be counted in ticks: 1200 of them are twenty
        // seconds at 60 a second.
        frames(*c, http, 20 * 60);  // past the wait before the next try
        ++sent;
        EXPECT_EQ(static_cast<int>(server.runs().size()), sent) << static_cast<int>(k.fault);
        EXPECT_TRUE(zelvor::loadQueue(folder_).runs.empty());
    }
}

TEST_F(OnlineClientTest, ARunQueuedWhileDownIsSentAtTheNextStartOnce) {
    int closedPort = 0;
    {
        OnlineTestServer gone;
        closedPort = gone.port();
    }
    OnlineTestServer server;
    {
        // The game that finished the run found no server (here: the same
        // folder, a server that is not there), and was then ended.
        engine::CurlHttpClient http(true);
        auto c = client("http://127.0.0.1:" + std::to_string(closedPort), http);
        c->start();
        // The folder is new and no server answers, so the run is queued before any player has been
        // registered.
        c->submit(record(33), zelvor::RunKind::Best);
        frames(*c, http, 3);
        EXPECT_EQ(c->submissionLine(), "Will send when online");
    }
    ASSERT_EQ(zelvor::loadQueue(folder_).runs.size(), 1u);
    // The first start sends the stored run and the second must find nothing left to send. A run
    // that stayed on disk after its answer would raise the count of posts to 2.
    for (int start = 0; start < 2; ++start) {
        engine::CurlHttpClient http(true);
        auto c = client(server.url(), http);
        c->start();
        frames(*c, http, 10);
    }
    EXPECT_EQ(server.posts.load(), 1);
    EXPECT_TRUE(zelvor::loadQueue(folder_).runs.empty());
}

TEST_F(OnlineClientTest, ARefusedRunLeavesTheQueueAndAskedNamesAreChecked) {
    OnlineTestServer server;
    server.requireSimulation = true;
    engine::CurlHttpClient http(true);
    auto c = client(server.url(), http, "");
    c->start();
    // This record has no simulation line, unlike those of record(), and the server has been told
    // to require one.
    c->submit("# zelvor best run: score 3\n5 touch down 1 1\n", zelvor::RunKind::Best);
    frames(*c, http, 2);
    EXPECT_TRUE(c->needsName()) << "no name given: the player is asked";
    c->chooseName("no\nnewlines");
    EXPECT_FALSE(c->nameError().empty());
    // The spaces around the name are trimmed before it is used, so the player becomes "Bo". Only
    // now can the waiting run go out, since it needs a registered player.
    c->chooseName("  Bo  ");
    frames(*c, http, 4);
    EXPECT_EQ(c->playerName(), "Bo");
    EXPECT_EQ(c->submissionLine(), "Not listed: not this server's simulation");
    // A refusal is final: the run is dropped and the server's reason shown, whereas a server that
    // fails leaves it queued for another try.
    EXPECT_EQ(c->queuedRuns(), 0u);
}

}  // namespace

namespace {

TEST(OnlineGhost, APathReadsBackAsWrittenAndABadOneNotAtAll) {
    zelvor::GhostPath path;
    // The coordinates are compared exactly below, so the text must carry enough digits to restore
    // each float. Six fixed decimals would turn -3.0e-7 into -0.000000 and lose it.
    path.points = {{453, 19.5f}, {456.25f, 20}, {-3.0e-7f, 1234567.9f}};
    const std::optional<zelvor::GhostPath> back = zelvor::parseGhost(zelvor::formatGhost(path));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->points[i].x, path.points[i].x);
        EXPECT_EQ(back->points[i].y, path.points[i].y);
    }
    // In order: no header, another format number, a last line without its line break (as a cut-off
    // file would have), a missing y, trailing characters, a value that is not finite, and two
    // spaces. One bad line refuses the whole path, so a caller does not get part of one.
    for (const char* bad :
         {"", "zelvor ghost 2\n", "zelvor ghost 1\n1 2", "zelvor ghost 1\n1\n",
          "zelvor ghost 1\n1 2x\n", "zelvor ghost 1\nnan 2\n", "zelvor ghost 1\n1  2\n"}) {
        EXPECT_FALSE(zelvor::parseGhost(bad)) << bad;
    }
}

}  // namespace
