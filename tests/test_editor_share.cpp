// Blocks shared online and by drop, end to end: the built game's editor,
// headless, against the real server (and a test server for what a real one
// never answers) on 127.0.0.1. A headless run waits for each answer before
// its next frame, so each run is a function of its input and the answers.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "OnlineTestServer.h"
#include "RealServer.h"
#include "RunnerE2E.h"
#include "online/SharedBlocks.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;
using zelvor::SharedBlocks;
using zelvor::testing::OnlineTestServer;

// At 960x640 with a server set: the open button, the picker's first library
// row, its Share button, its tabs and code box, and the first Community row
// with its vote buttons.
const char* const kOpenButton = "860 620";
const char* const kFirstRow = "860 540";
const char* const kShareButton = "907 88";
const char* const kNewestTab = "757 576";
const char* const kTopTab = "806 576";
const char* const kCodeBox = "887 576";
const char* const kCommunityRow = "700 533";
const char* const kUpVote = "887 533";

std::string tap(int frame, const char* at) {
    return std::to_string(frame) + " touch down " + at + "\n" + std::to_string(frame + 1) +
           " touch up " + at + "\n";
}
std::string press(int frame, const char* key) {
    return std::to_string(frame) + " key down " + key + "\n" + std::to_string(frame + 1) +
           " key up " + key + "\n";
}

class EditorShare : public RunnerE2E {
  protected:
    // The editor on the climbable fixture's library, with `server`.
    RunResult editor(long frames, const std::string& input, const std::string& server,
                     const std::string& trace = "share.jsonl") {
        std::vector<std::string> args = {"--scene",   "editor",
                                         "--library", fixture("validate_climbable.plist"),
                                         "--input",   script("share.txt", input),
                                         "--trace",   path(trace)};
        if (!server.empty()) {
            args.insert(args.end(), {"--server", server, "--player", "Ada"});
        }
        return runHeadless(frames, args);
    }
    std::vector<std::string> notices(const std::string& trace = "share.jsonl") {
        std::vector<std::string> out;
        for (const Json& e : events(readTrace(path(trace)), "notice"))
            out.push_back(e["text"].text);
        return out;
    }
    std::vector<std::string> online(const std::string& trace = "share.jsonl") {
        std::vector<std::string> out;
        for (const Json& e : events(readTrace(path(trace)), "online"))
            if (e["action"].text != "daily")
                out.push_back(e["action"].text + " " +
                              std::to_string(static_cast<int>(e["status"].number)) + " " +
                              e["detail"].text);
        return out;
    }
    std::string library() { return readFile(path("writable/zelvor_levelDict.plist")); }
};

TEST(SharedBlockCodes, TypedCodesReadAsTheServersAlphabetDoes) {
    const struct {
        const char* typed;
        const char* code;
    } cases[] = {
        {"K3Q7-X9PA", "K3Q7-X9PA"},
        {"k3q7x9pa", "K3Q7-X9PA"},
        {" k3q7 x9pa ", "K3Q7-X9PA"},
        {"O1IL-0000", "0111-0000"},  // look-alikes are digits
        {"K3Q7-X9P", ""},            // too short
        {"K3Q7-X9PAA", ""},          // too long
        {"K3Q7-X9PU", ""},           // U is not in the alphabet
        {"K3Q7/../A", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharedBlocks::normalCode(c.typed), c.code) << c.typed;
}

TEST_F(EditorShare, ShareListVoteAndOpenThroughTheEditorAgainstTheRealServer) {
    if (!fs::exists(std::string(ZELVOR_BUILD_DIR) + "/zelvor_server"))
        GTEST_SKIP() << "built without the server";
    RealServer server(path(""), fixture("validate_climbable.plist"));
    ASSERT_FALSE(server.url().empty()) << "build/zelvor_server did not start";

    // The canvas block (opened from the picker) shared with U, then the same
    // block from the picker's Share; the Newest list, a vote, a row opened,
    // a code typed into the box; the Top list.
    std::string input = tap(3, kOpenButton) + tap(8, kFirstRow) + press(12, "U") +
                        tap(16, kOpenButton) + "20 hover " + kFirstRow + "\n" +
                        tap(22, kShareButton) + tap(26, kNewestTab) + tap(30, kUpVote) +
                        tap(34, kCommunityRow);
    const RunResult first = editor(40, input, server.url(), "first.jsonl");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<std::string> said = online("first.jsonl");
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[0], "register 201 registered");
    ASSERT_EQ(said[1].rfind("share 201 ", 0), 0u) << said[1];
    const std::string code = said[1].substr(10);
    ASSERT_EQ(SharedBlocks::normalCode(code), code);
    // The same elements again: the same code, the block as first kept.
    const std::vector<std::string> expected = {
        "register 201 registered", "share 201 " + code, "share 200 " + code,
        "blocks 200 1 rows",       "vote 200 up",       "block 200 " + code};
    EXPECT_EQ(said, expected);
    const std::vector<std::string> shown = notices("first.jsonl");
    const auto showed = [&](const std::string& text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    EXPECT_TRUE(showed("Shared as " + code + " (copied)"));
    EXPECT_TRUE(showed("Voted up " + code));
    EXPECT_TRUE(showed("Opened " + code + " as \"two-steps (2)\" \xe2\x80\x94 2 blocks"));
    int copies = 0;
    for (const Json& e : events(readTrace(path("first.jsonl")), "host"))
        copies += e["method"].text == "copyText";
    EXPECT_EQ(copies, 2);
    // The opened block is the player's own, marked with its code and sharer.
    const std::string saved = library();
    EXPECT_NE(saved.find("<string>two-steps (2)</string>"), std::string::npos);
    const size_t mark = saved.find("<key>sharedCode</key>");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(saved.substr(saved.find("<string>", mark) + 8, code.size()), code);
    const size_t by = saved.find("<key>sharedBy</key>");
    ASSERT_NE(by, std::string::npos);
    EXPECT_EQ(saved.substr(saved.find("<string>", by), 20), "<string>Ada</string>");

    // A second session: the code typed (as a person might) opens it again,
    // and the Top list counts the vote.
    std::string lower = code;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower.erase(lower.find('-'), 1);
    input = tap(3, kOpenButton) + tap(8, kCodeBox) + "10 text " + lower + "\n" +
            press(11, "ENTER") + tap(16, kTopTab);
    const RunResult second = editor(22, input, server.url(), "second.jsonl");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(online("second.jsonl"),
              (std::vector<std::string>{"block 200 " + code, "blocks 200 1 rows"}));
    const std::vector<std::string> again = notices("second.jsonl");
    EXPECT_NE(std::find(again.begin(), again.end(),
                        "Opened " + code + " as \"two-steps (2)\" \xe2\x80\x94 2 blocks"),
              again.end());
    httplib::Client client(server.url());
    const auto top = client.Get("/v1/blocks?sort=top");
    ASSERT_TRUE(top);
    EXPECT_NE(top->body.find("\"up\":1"), std::string::npos) << top->body;
}

TEST_F(EditorShare, ARefusedBlockAndAServerThatIsDownSayOneLineAndLoseNothing) {
    std::string url;
    {
        OnlineTestServer gone;
        url = gone.url();
    }
    // Down: share, the list and a code; then the block is saved as ever.
    const std::string input = tap(3, kOpenButton) + tap(8, kFirstRow) + press(12, "U") +
                              tap(16, kOpenButton) + tap(20, kNewestTab) + tap(28, kCodeBox) +
                              "30 text K3Q7-X9PA\n" + press(31, "ENTER") + press(36, "ESC") +
                              "40 key down CTRL\n41 key down S\n" + "42 key up S\n43 key up CTRL\n";
    const RunResult down = editor(50, input, url);
    ASSERT_EQ(down.status, 0) << down.err;
    const std::vector<std::string> shown = notices();
    const auto line = [&](const std::string& start) {
        for (const std::string& n : shown)
            if (n.rfind(start, 0) == 0)
                return n;
        return std::string();
    };
    EXPECT_EQ(line("Not shared: "), "Not shared: cannot reach " + url.substr(7));
    EXPECT_EQ(line("K3Q7-X9PA: "), "K3Q7-X9PA: cannot reach " + url.substr(7));
    for (const std::string& n : shown)
        EXPECT_EQ(n.find('\n'), std::string::npos) << n;
    EXPECT_NE(line("Saved \"two-steps\""), "");
    EXPECT_EQ(library().find("sharedCode"), std::string::npos);

    // Refused by the server: its reason, as it gave it.
    OnlineTestServer refusing;
    const RunResult refused = editor(30, tap(3, kOpenButton) + tap(8, kFirstRow) + press(12, "U"),
                                     refusing.url(), "refused.jsonl");
    ASSERT_EQ(refused.status, 0) << refused.err;
    const std::vector<std::string> refusedNotices = notices("refused.jsonl");
    EXPECT_NE(std::find(refusedNotices.begin(), refusedNotices.end(),
                        "Not shared: not climbable: this test server proves nothing"),
              refusedNotices.end());
}

TEST_F(EditorShare, HostileAnswersChangeNothing) {
    OnlineTestServer server;
    // A list of junk rows and a block file that is no one block: nothing is
    // listed that is not a block, nothing is added to the library.
    server.blockList =
        "{\"total\":3,\"blocks\":[{\"code\":\"../../x\"},7,{\"code\":\"K3Q7-X9PA\",\"name\":"
        "\"a\\u0000b\\nc\",\"height\":-5,\"up\":1e300}]}";
    server.blockFile = readFile(fixture("runner_blocks.plist"));
    const std::string input = tap(3, kOpenButton) + tap(8, kNewestTab) + tap(12, kCommunityRow) +
                              tap(16, kCodeBox) + "18 text K3Q7X9PA\n" + press(19, "ENTER");
    const RunResult r = editor(30, input, server.url());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> said = online();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0], "blocks 200 1 rows");
    const std::vector<std::string> shown = notices();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back().rfind("K3Q7-X9PA: it holds ", 0), 0u) << shown.back();
    EXPECT_FALSE(fs::exists(path("writable/zelvor_levelDict.plist")));

    // Hostile JSON everywhere: one line each, still nothing changed.
    server.setFault(OnlineTestServer::Fault::Hostile);
    const RunResult hostile = editor(30, tap(3, kOpenButton) + tap(8, kFirstRow) + press(12, "U"),
                                     server.url(), "hostile.jsonl");
    ASSERT_EQ(hostile.status, 0) << hostile.err;
    const std::vector<std::string> hostileNotices = notices("hostile.jsonl");
    ASSERT_FALSE(hostileNotices.empty());
    EXPECT_EQ(hostileNotices.back().rfind("Not shared", 0), 0u) << hostileNotices.back();
    EXPECT_FALSE(fs::exists(path("writable/zelvor_levelDict.plist")));
}

TEST_F(EditorShare, AFileDroppedOnTheWindowIsImportedAsTheImportButtonDoes) {
    // A block exported by the runner, dropped; then a hostile file, dropped.
    const RunResult exported = run({"--export-block", "two-steps", path("two.zelvor-block"),
                                    "--library", fixture("validate_climbable.plist"), "--resources",
                                    ZELVOR_TEST_RESOURCES, "--writable", path("writable")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    writeFile(path("bad.zelvor-block"), readFile(fixture("runner_blocks.plist")));
    const std::string input = "5 drop " + path("two.zelvor-block") + "\n" + "10 drop " +
                              path("bad.zelvor-block") + "\n" + "15 drop " + path("missing") + "\n";
    const RunResult r = editor(20, input, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> shown = notices();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Imported \"two-steps (2)\" \xe2\x80\x94 2 blocks");
    EXPECT_EQ(shown[1].rfind("bad.zelvor-block: it holds ", 0), 0u) << shown[1];
    EXPECT_EQ(shown[2], "missing: no such file");
    const std::string saved = library();
    EXPECT_NE(saved.find("two-steps (2)"), std::string::npos);
    EXPECT_EQ(saved.find("sharedCode"), std::string::npos);
}

TEST_F(EditorShare, WithoutAServerNothingOnlineShows) {
    // U does nothing; the picker has no tabs, no code box and no Share
    // (its Import is where it always was).
    const std::string input =
        press(3, "U") + tap(6, kOpenButton) + tap(10, kNewestTab) + tap(14, kShareButton);
    const RunResult r = editor(20, input, "", "offline.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(online("offline.jsonl").empty());
    for (const std::string& n : notices("offline.jsonl"))
        EXPECT_EQ(n.find("har"), std::string::npos) << n;
}

}  // namespace
