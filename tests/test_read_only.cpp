// A folder the game does not hold is not written, by any path: a second game
// on a folder another holds (or whose lock it cannot take) plays, edits and
// verifies without writing a byte there, and Verify's block never goes
// through the folder at all, so links and FIFOs planted there do nothing.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "RunnerE2E.h"

namespace {

using namespace runner_e2e;
namespace fs = std::filesystem;

// Every entry of a folder with what it holds (a link by where it points).
std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            out[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            out[name] = readFile(entry.path().string());
        else
            out[name] = "(not a file)";
    }
    return out;
}

class ReadOnlyFolder : public RunnerE2E {
  protected:
    std::string folder() const { return path("writable"); }

    // A scored run: the hero dies on the thorn with a score of 4, a new high
    // score, which a game that holds its folder keeps as its best run.
    RunResult scoredRun() {
        return runHeadless(
            150, {"--scene", "play", "--seed", "1", "--library", fixture("runner_thorn.plist"),
                  "--input", script("thorn.txt", "5 touch down 480 400\n6 touch up 480 400\n")});
    }

    // An editor session: opens the library's first block from the picker,
    // draws a rect into it, verifies it and saves it. `declineRecovery`
    // first answers no to the offer of an earlier session's unsaved block.
    RunResult editorSession(const std::string& trace, bool declineRecovery = false) {
        return runHeadless(
            40, {"--scene", "editor", "--seed", "3", "--library",
                 fixture("validate_climbable.plist"), "--trace", trace, "--input",
                 script("editor.txt", std::string(declineRecovery ? "1 key down N\n" : "") +
                                          "2 touch down 860 620\n3 touch up 860 620\n"
                                          "6 touch down 860 540\n7 touch up 860 540\n"
                                          "9 key down 2\n10 key up 2\n"
                                          "12 touch down 300 300\n13 touch move 340 330\n"
                                          "14 touch up 400 360\n"
                                          "18 key down V\n19 key up V\n"
                                          "24 key down CTRL\n25 key down S\n26 key up S\n"
                                          "27 key up CTRL\n")});
    }

    std::vector<std::string> notices(const std::string& trace) {
        std::vector<std::string> out;
        for (const Json& e : events(readTrace(trace), "notice"))
            out.push_back(e["text"].text);
        return out;
    }
};

TEST_F(ReadOnlyFolder, AFolderAnotherGameHoldsIsWrittenByNoPath) {
    // The first game's folder, with its designer's unsaved block in the
    // recovery copy and a best run of its own.
    ASSERT_EQ(scoredRun().status, 0);
    ASSERT_EQ(editorSession(path("first.jsonl")).status, 0);
    const std::map<std::string, std::string> before = contents(folder());
    ASSERT_TRUE(before.count("best-run.txt"));
    ASSERT_TRUE(before.count("zelvor_editor_recovery.plist"));
    // A high score to beat and a block to change again, so that a second
    // game has everything to write.
    fs::remove(folder() + "/best-run.txt");
    writeFile(folder() + "/UserDefault.xml",
              "<plist><dict><key>highScore</key><string>0</string></dict></plist>");
    fs::remove(folder() + "/zelvor_levelDict.plist");
    const std::map<std::string, std::string> held = contents(folder());

    const int lock = ::open((folder() + "/zelvor.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    const RunResult play = scoredRun();
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.err.find("running read-only"), std::string::npos) << play.err;
    const RunResult window = run({"--frames", "3", "--scene", "play", "--writable", folder()},
                                 {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(window.status, 0) << window.err;
    const RunResult edit = editorSession(path("second.jsonl"), true);
    EXPECT_EQ(edit.status, 0) << edit.err;
    const std::vector<std::string> told = notices(path("second.jsonl"));
    ASSERT_EQ(told.size(), 3u) << edit.err;
    EXPECT_EQ(told[0].rfind("Recover unsaved", 0), 0u) << told[0];
    EXPECT_NE(told[1].find("limbable"), std::string::npos) << "Verify still answers: " << told[1];
    EXPECT_NE(told[2].find("is not saved"), std::string::npos) << told[2];

    EXPECT_EQ(contents(folder()), held) << "nothing written, moved or removed";
    ::close(lock);
}

TEST_F(ReadOnlyFolder, AFolderInTheLockFilesPlaceLeavesTheGameReadOnly) {
    fs::create_directories(folder() + "/zelvor.lock");
    const std::map<std::string, std::string> held = contents(folder());
    const RunResult play = scoredRun();
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.err.find("zelvor.lock: cannot take the lock"), std::string::npos) << play.err;
    const RunResult edit = editorSession(path("editor.jsonl"));
    EXPECT_EQ(edit.status, 0) << edit.err;
    const std::vector<std::string> told = notices(path("editor.jsonl"));
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find("is not saved"), std::string::npos) << told.back();
    EXPECT_EQ(contents(folder()), held);
}

TEST_F(ReadOnlyFolder, VerifyNeverWritesThroughWhatIsPlantedInTheFolder) {
    // Where Verify once wrote its block and read its answer: a link to a file
    // outside, a link to nowhere, a FIFO (which froze the editor for good).
    const std::string outside = path("outside.txt");
    writeFile(outside, "precious");
    const std::string library = folder() + "/zelvor_verify_library.plist";
    const std::string result = folder() + "/zelvor_verify_result.plist";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "links");
        fs::remove_all(folder());
        fs::create_directories(folder());
        if (fifo) {
            ASSERT_EQ(::mkfifo(library.c_str(), 0600), 0);
        } else {
            fs::create_symlink(outside, library);
            fs::create_symlink(path("nowhere/made.plist"), result);
        }
        const RunResult edit = editorSession(path("editor.jsonl"));
        EXPECT_EQ(edit.status, 0) << edit.err;
        const std::vector<std::string> told = notices(path("editor.jsonl"));
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told[0].find("limbable"), std::string::npos) << told[0];
        EXPECT_EQ(readFile(outside), "precious");
        EXPECT_FALSE(fs::exists(path("nowhere")));
        EXPECT_EQ(fifo ? fs::is_fifo(library) : fs::is_symlink(library), true);
    }
}

}  // namespace
