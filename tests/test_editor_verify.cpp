// Verify in the editor says what the block validator says: blocks that pass
// and fail it, opened in the headless runner's editor, verified, saved, and
// the saved library checked by zelvor_validate itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// The outcome of one child program. A status of -1 stands for a pipe that could not be opened or a
// program that did not exit normally, which no real exit code can be mistaken for.
struct ProgramRun {
    int status = -1;
    std::string output;
};

// The command goes through the shell, so callers quote their own paths. Stderr is folded into the
// output, so a failed check can print what the program complained of.
ProgramRun run(const std::string& command) {
    ProgramRun r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Reading to the end before pclose keeps the child from stalling on a full pipe or losing its
    // reader halfway.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    // pclose hands back a wait status, not an exit code, so it has to be unpacked before it can be
    // compared with 0 or 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Matches plain text and keeps the file's order. A file that cannot be opened gives an empty list,
// so callers check the size before they index.
std::vector<std::string> linesWith(const std::string& file, const std::string& what) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos)
            out.push_back(line);
    return out;
}

// The validator's "fewest taps: ground 3, after a left top 4" as its largest figure.
int mostTaps(const std::string& report) {
    const size_t at = report.find("fewest taps:");
    if (at == std::string::npos)
        return -1;
    // If the report ends without a newline, find gives npos and substr clamps the oversized length
    // to the end of the text.
    const std::string line = report.substr(at, report.find('\n', at) - at);
    int most = -1;
    // A figure counts only with a space before it and a comma or the end of the line after it. In
    // "ground 3, after a left top 4" that finds 3 and 4, and the result is 4.
    std::regex number(" ([0-9]+)(,|$)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number);
         it != std::sregex_iterator(); ++it)
        most = std::max(most, std::stoi((*it)[1]));
    return most;
}

}  // namespace

TEST(EditorVerify, SaysWhatTheValidatorSaysOfTheSameBlock) {
    struct Case {
        const char* library;
        const char* block;
        bool passes;
    };
    const Case cases[] = {{"validate_climbable.plist", "two-steps", true},
                          {"validate_unclimbable.plist", "the-wall", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // A folder for each case keeps one block's trace and saved library away from the other's.
        const std::string dir = testing_support::makeTempFolder("verify");
        const std::string script = dir + "/input.txt";
        // Open the first block from the picker, Verify twice (the second
        // answers from the first), save it.
        std::ofstream(script) << "2 touch down 860 620\n3 touch up 860 620\n"
                                 "6 touch down 860 540\n7 touch up 860 540\n"
                                 "10 key down V\n11 key up V\n"
                                 "14 key down V\n15 key up V\n"
                                 "18 key down CTRL\n19 key down S\n20 key up S\n21 key up CTRL\n";
        const std::string trace = dir + "/trace.jsonl";
        // The script's stream was a temporary, closed at the end of its statement, so the input is
        // on disk before the editor starts. Thirty frames leave room after the last key at frame
        // 21.
        const ProgramRun editor =
            run(std::string(ZELVOR_BINARY) +
                " --headless --frames 30 --scene editor --seed 3 --library '" + fixture(c.library) +
                "' --writable '" + dir + "/w' --input '" + script + "' --trace '" + trace + "'");
        ASSERT_EQ(editor.status, 0) << editor.output;
        const std::vector<std::string> verified = linesWith(trace, "\"event\":\"verify\"");
        ASSERT_EQ(verified.size(), 2u) << editor.output;
        // Frames 10 and 14 are the script's two V presses.
        EXPECT_NE(verified[0].find("\"frame\":10,"), std::string::npos) << verified[0];
        EXPECT_NE(verified[1].find("\"frame\":14,"), std::string::npos) << verified[1];
        // Only the frame number may differ, so the comparison starts at the event field that
        // follows it.
        EXPECT_EQ(verified[0].substr(verified[0].find(",\"event\"")),
                  verified[1].substr(verified[1].find(",\"event\"")));

        // The block as saved, checked by the validator's own command.
        const std::string saved = dir + "/w/zelvor_levelDict.plist";
        ASSERT_TRUE(fs::exists(saved));
        const ProgramRun validator =
            run(std::string(ZELVOR_VALIDATE) + " --library '" + saved + "' --block " + c.block);
        // Exactly 1 is wanted for a failing block: a crash, reported as -1, must not pass as a
        // verdict.
        EXPECT_EQ(validator.status, c.passes ? 0 : 1) << validator.output;
        const bool says = verified[0].find("\"passable\":true") != std::string::npos;
        EXPECT_EQ(says, validator.status == 0) << verified[0] << "\n" << validator.output;
        if (c.passes) {
            const int taps = mostTaps(validator.output);
            ASSERT_GE(taps, 0) << validator.output;
            // The closing brace ends the number: without it a figure of 4 would also match 42.
            EXPECT_NE(verified[0].find("\"fewestTaps\":" + std::to_string(taps) + "}"),
                      std::string::npos)
                << verified[0] << "\n"
                << validator.output;
        } else {
            EXPECT_NE(verified[0].find("\"fewestTaps\":null"), std::string::npos) << verified[0];
        }
        const std::vector<std::string> notices = linesWith(trace, "\"event\":\"notice\"");
        ASSERT_FALSE(notices.empty());
        EXPECT_NE(notices[0].find(c.passes ? "Climbable: " : "Not climbable ("), std::string::npos)
            << notices[0];
        // The trace holds the quotes around the name in escaped form, so the search text carries
        // the backslashes too.
        EXPECT_NE(notices.back().find("Saved \\\"" + std::string(c.block) + "\\\""),
                  std::string::npos)
            << notices.back();
        // A failed ASSERT returns before this line and leaves the folder behind.
        fs::remove_all(dir);
    }
}

TEST(EditorVerify, TryTheRoutePlaysVerifysRouteUpTheBlock) {
    const std::string dir = testing_support::makeTempFolder("verify");
    const std::string script = dir + "/input.txt";
    // Open "two-steps" (200 high), Verify, then "Try the route" in the readout
    // panel (its row slid down while nothing is selected).
    std::ofstream(script) << "2 touch down 860 620\n3 touch up 860 620\n"
                             "6 touch down 860 540\n7 touch up 860 540\n"
                             "10 key down V\n11 key up V\n"
                             "20 touch down 872 38\n21 touch up 872 38\n";
    const std::string trace = dir + "/trace.jsonl";
    const ProgramRun editor =
        run(std::string(ZELVOR_BINARY) +
            " --headless --frames 420 --scene editor --seed 3 --window 960x640 --library '" +
            fixture("validate_climbable.plist") + "' --writable '" + dir + "/w' --input '" +
            script + "' --trace '" + trace + "'");
    ASSERT_EQ(editor.status, 0) << editor.output;
    // Standing on the top platform: its top is the block's height, the hero's
    // middle 20 above it.
    const std::vector<std::string> last = linesWith(trace, "{\"frame\":420,\"scene\":\"editor\"");
    // The opening brace and frame number pick out the state line of the last frame run, the one
    // that shows where the route ended.
    ASSERT_EQ(last.size(), 1u);
    // The comma after 220 rules out values such as 220.5.
    EXPECT_NE(last[0].find("\"y\":220,"), std::string::npos) << last[0];
    EXPECT_NE(last[0].find("\"onGround\":true"), std::string::npos) << last[0];
    fs::remove_all(dir);
}
