// The server end to end, on both engines: players, proven scores from real
// runs of the game, the boards, the daily climb, shared blocks and the
// limits on what a client sends.

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ServerFixture.h"
#include "game/Simulation.h"
#include "server/Rules.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Taps every 23 frames: on the shipped library, seed 1 dies with 12 after a while.
std::string steadyTaps() {
    // A tap is pressed for one frame: down at 5 and up at 6, then 28 and 29, and so on. The last
    // one starts at frame 5985, so all of them fit in a run of 6000 frames.
    std::string s;
    for (int f = 5; f < 6000; f += 23)
        s += std::to_string(f) + " touch down 480 400\n" + std::to_string(f + 1) +
             " touch up 480 400\n";
    return s;
}

// The best game over score of a --replay of `record`, and its summary's score.
std::pair<int, int> replayedScore(const std::string& dir, const std::string& record,
                                  const std::string& library) {
    // The file names are fixed, so a second call with the same `dir` overwrites the first call's
    // record and trace. The score has to be read before the next replay starts.
    writeFile(dir + "/replay.txt", record);
    const GameRun r =
        runGame({"--headless", "--replay", dir + "/replay.txt", "--library", library, "--resources",
                 ZELVOR_TEST_RESOURCES, "--trace", dir + "/replay.jsonl", "--summary"});
    EXPECT_EQ(r.status, 0) << r.err;
    int best = 0;
    // The trace holds one JSON value a line. Parsing without exceptions turns a broken line into a
    // discarded value, which is not an object and so is passed over.
    std::istringstream trace(readFile(dir + "/replay.jsonl"));
    for (std::string line; std::getline(trace, line);) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("event", "") == "gameover")
            best = std::max(best, j["score"].get<int>());
    }
    // The summary is the last line of the output. Trailing newlines go first, or the search for
    // the last '\n' would find the end and leave nothing to parse. Empty output gives an empty
    // string here, fails to parse and ends as -1.
    const std::string out = r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    const json summary = json::parse(out.substr(out.rfind('\n') + 1), nullptr, false);
    return {best,
            summary.is_object() && summary["score"].is_number() ? summary["score"].get<int>() : -1};
}

// Adds to the shared server fixture a way to make real records, so that the tests send what the
// game itself wrote and not text made up by hand. Runs once per database engine.
class ServerApi : public ServerTest {
  protected:
    // A real headless run of the game; its best-run.txt.
    std::string recordRun(const std::string& library, uint32_t seed, const std::string& taps,
                          long frames, int* summaryScore = nullptr) {
        // One folder per seed, emptied first, so a best-run.txt left by an earlier run with the
        // same seed cannot be taken for this one's. A caller that records the same seed twice
        // keeps the first record only as the string it got back.
        const std::string writable = path("game-" + std::to_string(seed));
        fs::remove_all(writable);
        writeFile(path("taps.txt"), taps);
        const GameRun r =
            runGame({"--headless", "--scene", "play", "--seed", std::to_string(seed), "--frames",
                     std::to_string(frames), "--input", path("taps.txt"), "--library", library,
                     "--resources", ZELVOR_TEST_RESOURCES, "--writable", writable, "--summary"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Here the summary is the first line of the output. A line that does not parse, or has no
        // score, gives -1, which no check for a score above 0 lets through.
        if (summaryScore) {
            const json j = json::parse(r.out.substr(0, r.out.find('\n')), nullptr, false);
            *summaryScore = j.is_object() ? j.value("score", -1) : -1;
        }
        return readFile(writable + "/best-run.txt");
    }
};

TEST_P(ServerApi, PlayersRegisterWithCleanNamesAndTokensOnlyTheyHold) {
    startServer();
    ASSERT_NE(api_, nullptr);
    // The blanks around the name are there to be trimmed: the reply must hold the name as it was
    // kept, without them.
    const Reply ok = api().post("/v1/players", R"({"name": "  Ann-Marie_2 "})");
    ASSERT_EQ(ok.status, 201) << ok.body;
    const json j = ok.js();
    EXPECT_EQ(j["name"], "Ann-Marie_2");
    const std::string token = j["token"];
    // 64 characters of 4 bits each.
    EXPECT_EQ(token.size(), 64u);  // 256 random bits
    EXPECT_NE(newPlayer(api()).second, token);

    struct Case {
        const char* body;
        int status;
    };
    // A name of blanks only is refused like the empty one, since trimming leaves nothing of it.
    // The last three are a wrong type, a missing key and a body that is no JSON at all.
    const Case cases[] = {
        {R"({"name": ""})", 400},
        {R"({"name": "   "})", 400},
        {R"({"name": "abcdefghijklmnopqrstu"})", 400},  // 21
        {R"({"name": "Robert'); DROP TABLE players;--"})", 400},
        {R"({"name": 7})", 400},
        {R"({"nom": "x"})", 400},
        {"not json", 400},
    };
    for (const Case& c : cases) {
        const Reply r = api().post("/v1/players", c.body);
        EXPECT_EQ(r.status, c.status) << c.body << " " << r.body;
        // A refusal still has a JSON body with an "error" key, even when what was sent could not
        // be parsed.
        EXPECT_TRUE(r.js().contains("error")) << r.body;
    }

    // Writes need a token the server knows.
    for (const std::string& t : {std::string(), std::string(64, 'a'), std::string("x")}) {
        // The body is no run record either, yet the answer is 401 and not 400: the token is judged
        // before the body. The three tokens are an empty one, one of the right length that nobody
        // holds, and one too short.
        const Reply r = api().post("/v1/runs", "# x\n", t, "text/plain");
        EXPECT_EQ(r.status, 401) << t << " " << r.body;
    }
}

TEST_P(ServerApi, AGameRunIsProvenByReplayWhateverItClaims) {
    startServer({"--library", fixture("runner_thorn.plist")});
    ASSERT_NE(api_, nullptr);
    auto [player, token] = newPlayer(api(), "Climber");

    int summary = 0;
    const std::string record =
        recordRun(fixture("runner_thorn.plist"), 1, "5 touch down 480 400\n6 touch up 480 400\n",
                  150, &summary);
    ASSERT_FALSE(record.empty());
    // A score of 0 would prove little here, as it could match by accident; the input is one tap in
    // 150 frames, enough to score on this library.
    ASSERT_GT(summary, 0);
    // The server compares this line with its own version before it queues a record, so without it
    // the post below would get 409.
    ASSERT_NE(record.find("# simulation: " + std::to_string(zelvor::kSimulationVersion)),
              std::string::npos);

    // 202 means taken but not yet proven: the replay happens later, so the score has to be waited
    // for with waitForRun.
    const Reply sent = api().post("/v1/runs", record, token, "text/plain");
    ASSERT_EQ(sent.status, 202) << sent.body;
    const std::string run = sent.js()["run"];
    EXPECT_EQ(sent.js()["status"], "queued");
    const json verified = waitForRun(api(), run);
    EXPECT_EQ(verified["status"], "verified") << verified.dump();
    EXPECT_EQ(verified["score"], summary);
    EXPECT_EQ(verified["board"], "all");
    // The record comes back byte for byte, comments included, so anyone can replay exactly what
    // was proven.
    EXPECT_EQ(api().get("/v1/runs/" + run + "/record").body, record);

    // The same record again is the same run, not a second one.
    const Reply again = api().post("/v1/runs", record, token, "text/plain");
    // 200 instead of 202 tells the client that nothing new was queued, which makes it harmless to
    // send a record again after a lost answer.
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.js()["run"], run);

    // A claimed score is only words: the replay decides.
    std::string boasting = record;
    // Skips the 6 characters of "score " to reach the number, which ends at the next space. In
    // "score 12 " the two characters "12" are replaced by "99999" and the rest of the line stays.
    const size_t at = boasting.find("score ") + 6;
    boasting.replace(at, boasting.find(' ', at) - at, "99999");
    const Reply boast = api().post("/v1/runs", boasting, token, "text/plain");
    // The changed claim makes the text a different record, so it is queued as a new run and not
    // answered as a repeat. Its input is the same, so the replay comes to the same score.
    ASSERT_EQ(boast.status, 202) << boast.body;
    EXPECT_EQ(waitForRun(api(), boast.js()["run"])["score"], summary);

    const json board = api().get("/v1/boards/all").js();
    ASSERT_EQ(board["total"], 1) << board.dump();  // one entry per player
    EXPECT_EQ(board["entries"][0]["player"], player);
    EXPECT_EQ(board["entries"][0]["name"], "Climber");
    EXPECT_EQ(board["entries"][0]["score"], summary);
    EXPECT_EQ(board["entries"][0]["rank"], 1);
}

TEST_P(ServerApi, EditedInputListsWhatTheEditedInputReaches) {
    startServer();
    ASSERT_NE(api_, nullptr);
    auto [player, token] = newPlayer(api());
    int summary = 0;
    const std::string record = recordRun(shippedLibrary(), 1, steadyTaps(), 6000, &summary);
    ASSERT_FALSE(record.empty());
    const Reply sent = api().post("/v1/runs", record, token, "text/plain");
    ASSERT_EQ(sent.status, 202) << sent.body;
    const json verified = waitForRun(api(), sent.js()["run"]);
    EXPECT_EQ(verified["status"], "verified") << verified.dump();
    // Compared with the highest game over in a replay of the same record on the same library, not
    // with the recording's own summary: the server must agree with what the record plays, whatever
    // the session around it showed.
    EXPECT_EQ(verified["score"], replayedScore(dir_, record, shippedLibrary()).first);
    EXPECT_GT(verified["height"].get<int>(), 0);

    // Every other tap moved a frame later: another run, and its own score.
    std::istringstream lines(record);
    std::string edited;
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#' && (n++ / 2) % 2 == 1) {
            const size_t space = line.find(' ');
            // Both lines of a tap move by 9 frames, so it is held as long as before. With taps 23
            // frames apart, one at 28 and 29 goes to 37 and 38, still ahead of the next at 51, and
            // the lines stay in order of frame.
            line = std::to_string(std::stol(line.substr(0, space)) + 9) + line.substr(space);
        }
        edited += line + "\n";
    }
    // If nothing had changed, the server would know the record and answer 200, and the check for
    // 202 below would fail for the wrong reason.
    ASSERT_NE(edited, record);
    const int expected = replayedScore(dir_, edited, shippedLibrary()).first;
    const Reply e = api().post("/v1/runs", edited, token, "text/plain");
    ASSERT_EQ(e.status, 202) << e.body;
    const json j = waitForRun(api(), e.js()["run"]);
    // The moved taps may end the run before it scores. Which case applies is decided by the local
    // replay, so the test holds either way: a run that reaches no score is rejected, not listed
    // with 0.
    if (expected > 0) {
        EXPECT_EQ(j["status"], "verified") << j.dump();
        EXPECT_EQ(j["score"], expected);
    } else {
        EXPECT_EQ(j["status"], "rejected") << j.dump();
    }
}

TEST_P(ServerApi, RecordsTheServerCannotProveAreRefusedAtOnce) {
    startServer({"--library", fixture("runner_thorn.plist")});
    ASSERT_NE(api_, nullptr);
    auto [player, token] = newPlayer(api());
    const std::string record = recordRun(fixture("runner_thorn.plist"), 1,
                                         "5 touch down 480 400\n6 touch up 480 400\n", 150);
    ASSERT_FALSE(record.empty());
    const std::string version = "# simulation: " + std::to_string(zelvor::kSimulationVersion);

    std::string otherVersion = record;
    otherVersion.replace(otherVersion.find(version), version.size(), "# simulation: 999");
    std::string noVersion = record;
    // One character more than the version line itself, to take its newline too and leave no blank
    // line in the header.
    noVersion.erase(noVersion.find(version), version.size() + 1);
    // Same seed, so this reuses and empties the folder `record` came from; `record` is already in
    // memory. The run is a real one, but on a library other than the one this server was started
    // with.
    const std::string otherLibrary = recordRun(shippedLibrary(), 1, steadyTaps(), 6000);
    std::string manyLines = record;
    // 19 bytes a line, so some 19 MB in all. The text itself is not sent: only its size is used,
    // as a declared length further down.
    for (int i = 0; i < 1000000; ++i)
        manyLines += "200 touch move 1 1\n";
    std::string tooLong = record;
    // Only the 10 characters of "# frames: " are replaced, so the old number is left behind the
    // new one: 150 gives "# frames: 99999999150".
    tooLong.replace(tooLong.find("# frames: "), 10, "# frames: 99999999");
    // Cuts what is left of the old number, from 18 characters after the start of the line, the
    // length of "# frames: 99999999", up to the newline.
    tooLong.erase(tooLong.find("# frames: 99999999") + 18,
                  tooLong.find('\n', tooLong.find("# frames: 99999999")) -
                      (tooLong.find("# frames: 99999999") + 18));

    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* says;
    };
    // The statuses tell the client what is wrong: 409 for a record made with another simulation or
    // library than the server's, 400 for text that is no whole record, 422 for a well-formed
    // record that asks for more than a replay plays. "cut in a line" ends in " tou", in the middle
    // of a word. The binary case gives its length because the zero byte would otherwise end the
    // string.
    const Case cases[] = {
        {"another version", otherVersion, 409, "version 999"},
        {"no version", noVersion, 409, "no simulation version"},
        {"another library", otherLibrary, 409, "block library"},
        {"truncated", record.substr(0, record.find("# frames")), 400, "not a run record"},
        {"cut in a line", record.substr(0, record.rfind(" touch") + 4), 400, "not a run record"},
        {"longer than a replay plays", tooLong, 422, "replays stop"},
        {"binary", record + std::string("\0\xff", 2), 400, "UTF-8"},
    };
    for (const Case& c : cases) {
        const Reply r = api().post("/v1/runs", c.body, token, "text/plain");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        const json j = r.js();
        ASSERT_TRUE(j.is_object() && j.contains("error")) << c.what << ": " << r.body;
        EXPECT_NE(j["error"].get<std::string>().find(c.says), std::string::npos)
            << c.what << ": " << r.body;
        // The error is one line, so a client can show it as it is.
        EXPECT_EQ(j["error"].get<std::string>().find('\n'), std::string::npos) << c.what;
    }

    // Too large: the answer comes before the body is read, from what the
    // head declares (a million input lines are some 20 MB), whether the
    // client asks first or just sends.
    for (const std::string& expect : {std::string(), std::string("Expect: 100-continue\r\n")}) {
        // The declared sizes are 3 MB (3145728 bytes) and the 19 MB of the lines above. Without
        // the Expect header 65536 bytes are sent, with it none, so a server that waited for the
        // whole body could not answer.
        for (size_t declared : {size_t(3) << 20, manyLines.size()}) {
            const Reply r = rawPost(servers_.back()->port(), "/v1/runs", token, declared,
                                    expect.empty() ? 65536 : 0, expect);
            EXPECT_EQ(r.status, 413) << declared << " " << expect << r.body;
            EXPECT_NE(r.body.find("too large"), std::string::npos) << r.body;
        }
    }
    // Nothing is inflated: a compressed body could be any size once read.
    const Reply gzip =
        rawPost(servers_.back()->port(), "/v1/runs", token, 100, 100, "Content-Encoding: gzip\r\n");
    EXPECT_EQ(gzip.status, 400) << gzip.body;
    EXPECT_NE(gzip.body.find("Content-Encoding"), std::string::npos) << gzip.body;
    // A refused record leaves nothing behind in the queue.
    EXPECT_EQ(api().get("/v1/health").js()["queued"], 0);
}

TEST_P(ServerApi, TheDailyClimbIsAFunctionOfTheDateAndHasItsBoard) {
    startServer({"--library", fixture("runner_thorn.plist")});
    ASSERT_NE(api_, nullptr);
    const json daily = api().get("/v1/daily").js();
    // The date comes from the server's answer and not from this machine's clock, and the seed is
    // then worked out again from it with the server's own rule.
    const std::string date = daily["date"];
    const auto days = zelvor::server::parseDate(date);
    ASSERT_TRUE(days) << date;
    EXPECT_EQ(daily["seed"], zelvor::server::dailySeed(*days));
    EXPECT_NE(daily["library"].get<std::string>().find("runner_thorn.plist, crc32 "),
              std::string::npos);

    auto [player, token] = newPlayer(api());
    const std::string record =
        recordRun(fixture("runner_thorn.plist"), daily["seed"].get<uint32_t>(),
                  "5 touch down 480 400\n6 touch up 480 400\n", 150);
    const Reply sent = api().post("/v1/runs", record, token, "text/plain");
    ASSERT_EQ(sent.status, 202) << sent.body;
    const json run = waitForRun(api(), sent.js()["run"]);
    EXPECT_EQ(run["board"], "daily/" + date);
    const json board = api().get("/v1/boards/daily/" + date).js();
    EXPECT_EQ(board["total"], 1) << board.dump();
    EXPECT_EQ(board["board"], "daily/" + date);
    // A daily run is listed on the general board as well as on its day's.
    EXPECT_EQ(api().get("/v1/boards/all").js()["total"], 1);
    // A real date without runs is an empty board and not an error, while 30 February is no date
    // and gets 400.
    EXPECT_EQ(api().get("/v1/boards/daily/2000-01-01").js()["total"], 0);
    EXPECT_EQ(api().get("/v1/boards/daily/2027-02-30").status, 400);
}

TEST_P(ServerApi, BoardsRankByScoreThenByTheEarlierVerification) {
    startServer({"--library", fixture("runner_thorn.plist")});
    ASSERT_NE(api_, nullptr);
    // Five players, each with a run; seeds give the same score, so the
    // order is the order of verification.
    std::vector<std::string> players;
    for (int i = 0; i < 5; ++i) {
        auto [player, token] = newPlayer(api(), "P" + std::to_string(i));
        players.push_back(player);
        const std::string record = recordRun(fixture("runner_thorn.plist"), 1 + i,
                                             "5 touch down 480 400\n6 touch up 480 400\n", 150);
        const Reply sent = api().post("/v1/runs", record, token, "text/plain");
        ASSERT_EQ(sent.status, 202) << sent.body;
        // Waiting for each verdict before the next player sends is what makes the order known: P0
        // is verified first and P4 last. Sent all at once, the runs could be verified in any
        // order.
        waitForRun(api(), sent.js()["run"]);
    }
    // 100 is the largest page allowed, as 101 is refused below, and it is more than the five
    // entries, so `all` holds the whole board to compare with.
    const json all = api().get("/v1/boards/all?limit=100").js();
    ASSERT_EQ(all["total"], 5) << all.dump();
    for (size_t i = 1; i < 5; ++i) {
        const json& a = all["entries"][i - 1];
        const json& b = all["entries"][i];
        EXPECT_EQ(b["rank"], i + 1);
        // Equal times are allowed between neighbours, since two verdicts may carry the same time
        // stamp.
        EXPECT_TRUE(a["score"] > b["score"] || (a["score"] == b["score"] && a["at"] <= b["at"]))
            << all.dump();
    }
    // An offset of 2 skips ranks 1 and 2, so the page starts at rank 3, which is index 2 of the
    // whole list. Ranks count from the top of the board, not of the page.
    const json page = api().get("/v1/boards/all?limit=2&offset=2").js();
    ASSERT_EQ(page["entries"].size(), 2u);
    EXPECT_EQ(page["entries"][0]["rank"], 3);
    EXPECT_EQ(page["entries"][0]["player"], all["entries"][2]["player"]);
    // The last player verified is the last of equal scores, at rank 5, and a page of 3 from the
    // top would end before it. The page has to move to where the player stands.
    const json around = api().get("/v1/boards/all?limit=3&around=" + players[4]).js();
    bool found = false;
    for (const json& e : around["entries"])
        found = found || e["player"] == players[4];
    EXPECT_TRUE(found) << around.dump();

    // 0 and 101 lie just outside the allowed limits, and the long row of nines does not fit in 64
    // bits: it must be refused, not wrapped or cut to some other number.
    for (const char* bad : {"?limit=0", "?limit=101", "?limit=x", "?offset=-1", "?around=nobody",
                            "?limit=99999999999999999999"}) {
        const Reply r = api().get(std::string("/v1/boards/all") + bad);
        EXPECT_EQ(r.status, 400) << bad << " " << r.body;
    }
    // An id of the right form that nobody has is 404, while "nobody" above is no id at all and
    // gets 400.
    EXPECT_EQ(api().get("/v1/boards/all?around=0123456789abcdef").status, 404);
}

// The shipped library's first block, alone in a library as the editor
// exports one.
std::string oneBlockLibrary(const std::string& library, const std::string& blockName = {}) {
    // Works on the text and not through a plist parser, so the block keeps the bytes and spacing
    // it has in the library.
    const std::string text = readFile(library);
    const size_t open = text.find("<dict>", text.find("<array>"));
    // The block's dict ends where the next block's begins (or the array ends).
    int depth = 0;
    // The elements are dicts inside the block's dict: each takes the depth from 1 to 2 and back.
    // Only the block's own closing tag brings it to 0, and the loop stops with `i` at the start of
    // that tag, so the copy below adds the 7 characters of "</dict>".
    size_t i = open;
    for (; i < text.size(); ++i) {
        if (text.compare(i, 6, "<dict>") == 0)
            ++depth;
        else if (text.compare(i, 7, "</dict>") == 0 && --depth == 0)
            break;
    }
    std::string block = text.substr(open, i + 7 - open);
    if (!blockName.empty()) {
        // Elements have a "name" key too, so the search starts after the last "</array>", behind
        // the elements, where the block's own name stands. If no name is found there, the block
        // stays as it was.
        const size_t key = block.find("<key>name</key>", block.rfind("</array>"));
        if (key != std::string::npos) {
            const size_t s = block.find("<string>", key) + 8;
            block.replace(s, block.find("</string>", s) - s, blockName);
        }
    }
    // Everything up to and including the library's first "<array>" (7 characters), then the one
    // block, then the closing tags the cut took away.
    return text.substr(0, text.find("<array>") + 7) + "\n" + block +
           "\n</array>\n</dict>\n</plist>\n";
}

TEST_P(ServerApi, SharedBlocksAreProvenClimbableAndKeptByteForByte) {
    startServer();
    ASSERT_NE(api_, nullptr);
    auto [player, token] = newPlayer(api(), "Builder");
    const std::string block = oneBlockLibrary(shippedLibrary());
    const Reply shared = api().post("/v1/blocks", block, token, "application/x-plist");
    ASSERT_EQ(shared.status, 201) << shared.body;
    const json j = shared.js();
    const std::string code = j["code"];
    // Two groups of four with a dash between, the form of the "0000-0000" asked for below.
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    EXPECT_GT(j["height"].get<int>(), 0);
    // 0 is a fair answer: a block may be passed without a tap.
    EXPECT_GE(j["fewestTaps"].get<int>(), 0);
    EXPECT_EQ(api().get("/v1/blocks/" + code).body, block);

    // The same elements under another name: the same code, kept once.
    auto [other, otherToken] = newPlayer(api(), "Copier");
    const Reply again = api().post("/v1/blocks", oneBlockLibrary(shippedLibrary(), "Mine now"),
                                   otherToken, "application/x-plist");
    // The code follows from the elements and not from the name or the player, so the copy finds
    // the block already there. The first player to share it stays its owner, as the list shows.
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.js()["code"], code);
    const json list = api().get("/v1/blocks?sort=new").js();
    ASSERT_EQ(list["total"], 1) << list.dump();
    EXPECT_EQ(list["blocks"][0]["player"], player);
    EXPECT_EQ(list["blocks"][0]["playerName"], "Builder");

    // One vote per player; the last one counts.
    EXPECT_EQ(api().post("/v1/blocks/" + code + "/vote", R"({"up": true})", token).js()["up"], 1);
    api().post("/v1/blocks/" + code + "/vote", R"({"up": true})", otherToken);
    const json v = api().post("/v1/blocks/" + code + "/vote", R"({"up": false})", otherToken).js();
    // The second player's up vote was replaced, not added to: the one up left is the author's, and
    // the one down is the second player's last word.
    EXPECT_EQ(v["up"], 1);
    EXPECT_EQ(v["down"], 1);
    EXPECT_EQ(api().get("/v1/blocks?sort=top").js()["blocks"][0]["up"], 1);
    EXPECT_EQ(api().post("/v1/blocks/0000-0000/vote", R"({"up": true})", token).status, 404);
    EXPECT_EQ(api().get("/v1/blocks/0000-0000").status, 404);

    // A floor of thorns under the start: no way up.
    std::string floor =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>blocks</key><array><dict><key>name</key><string>thorn floor</string>"
        "<key>downType</key><string>left</string><key>upType</key><string>left</string>"
        "<key>elements</key><array>";
    // 24 triangles, 40 apart from x = 20 to 940, so that the row leaves no gap to land in.
    for (int x = 20; x <= 940; x += 40)
        floor += "<dict><key>name</key><string>triangle</string><key>x1</key><string>" +
                 std::to_string(x) +
                 "</string><key>y1</key><string>0</string><key>x2</key><string>" +
                 std::to_string(x) + "</string><key>y2</key><string>40</string></dict>";
    floor +=
        "<dict><key>name</key><string>rect</string><key>x1</key><string>40</string>"
        "<key>y1</key><string>300</string><key>x2</key><string>445</string>"
        "<key>y2</key><string>320</string></dict></array></dict></array></dict></plist>\n";
    const Reply thorns = api().post("/v1/blocks", floor, token, "application/x-plist");
    // 422 and not 400: the block is well formed and was read, but the search for a way up failed.
    EXPECT_EQ(thorns.status, 422) << thorns.body;
    // rfind from position 0 matches only at the start of the text, so the error must begin with
    // these words.
    EXPECT_EQ(thorns.js()["error"].get<std::string>().rfind("not climbable: ", 0), 0u)
        << thorns.body;

    for (const std::string& bad :
         {std::string("not a plist"), std::string(300 << 10, ' '),
          readFile(shippedLibrary())}) {  // the whole library is not one block
        const Reply r = api().post("/v1/blocks", bad, token, "application/x-plist");
        // Either status will do, because the 300 KB of blanks is both too large and no plist, and
        // which of the two is noticed first does not matter to a client.
        EXPECT_TRUE(r.status == 400 || r.status == 413) << r.status << " " << r.body;
        EXPECT_TRUE(r.js().contains("error")) << r.body;
    }
    EXPECT_EQ(api().get("/v1/blocks?sort=old").status, 400);
}

TEST_P(ServerApi, WritesAreRateLimitedAndTheQueueIsBounded) {
    // Without replays nothing leaves the queue, so the answers depend only on how many runs were
    // sent and not on how fast the machine is.
    startServer({"--no-replay", "--queue-limit", "2", "--rate-player", "4", "--library",
                 fixture("runner_thorn.plist")});
    ASSERT_NE(api_, nullptr);
    auto [player, token] = newPlayer(api());
    std::vector<int> statuses;
    for (int seed = 1; seed <= 5; ++seed) {
        // A new seed each time makes each record a new run. The same record again would be
        // answered as known and would not fill the queue.
        const std::string record = recordRun(fixture("runner_thorn.plist"), seed,
                                             "5 touch down 480 400\n6 touch up 480 400\n", 150);
        const Reply r = api().post("/v1/runs", record, token, "text/plain");
        statuses.push_back(r.status);
        if (r.status == 503 || r.status == 429) {
            EXPECT_TRUE(r.headers.count("Retry-After")) << r.status;
        }
    }
    // Two queued, then the queue is full, then the player has written too often.
    EXPECT_EQ(statuses, (std::vector<int>{202, 202, 503, 503, 429}));
}

// Each test above runs once on SQLite and once on PostgreSQL, so what they expect has to hold for
// both.
INSTANTIATE_TEST_SUITE_P(Engines, ServerApi, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace server_test
