// Golden traces: seeded runs recorded once (tests/golden/cases.txt, recorded
// by tests/golden/record.sh) and replayed through the runner binary on every
// build. The trace must come back byte for byte: speed work, new backends and
// mends elsewhere may change how the game gets its results, never the results.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kGoldenDir = std::string(ZELVOR_SOURCE_DIR) + "/tests/golden/";

struct GoldenCase {
    std::string name;
    std::vector<std::string> args;  // file arguments already made absolute
    bool longRun = false;
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

// The optimised tree replays every case; a debug or sanitizer build, where a
// frame costs ten times as much, skips the long ones.
constexpr bool kRunsLongCases =
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

std::vector<GoldenCase> readCases() {
    std::vector<GoldenCase> cases;
    std::ifstream in(kGoldenDir + "cases.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        GoldenCase c;
        if (!(words >> c.name) || c.name[0] == '#')
            continue;
        if (c.name == "long") {
            c.longRun = true;
            words >> c.name;
        }
        for (std::string w; words >> w;) {
            const bool isFile =
                w.rfind("--", 0) != 0 && (w.ends_with(".txt") || w.ends_with(".plist"));
            c.args.push_back(isFile ? kGoldenDir + w : w);
        }
        cases.push_back(c);
    }
    return cases;
}

// Reads the whole of a gzip file into `out`; false when it cannot.
bool readGzip(const std::string& path, std::string& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[1 << 16];
    int n = 0;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int runQuietly(std::vector<std::string> all, const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where two texts part, as "line N" with both lines, for a readable failure.
std::string firstDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB)
            return "only in the final newline";
        if (!moreA || !moreB || la != lb)
            return "line " + std::to_string(line) + "\n  recorded: " + (moreA ? la : "<end>") +
                   "\n  replayed: " + (moreB ? lb : "<end>");
    }
}

class GoldenTrace : public ::testing::TestWithParam<GoldenCase> {
  protected:
    void SetUp() override { dir_ = testing_support::makeTempFolder("golden"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_P(GoldenTrace, ReplaysByteForByte) {
    const GoldenCase& c = GetParam();
    if (c.longRun && !kRunsLongCases)
        GTEST_SKIP() << "long case: replayed by the optimised tree";
    std::string recorded;
    ASSERT_TRUE(readGzip(kGoldenDir + c.name + ".jsonl.gz", recorded)) << c.name << ".jsonl.gz";
    ASSERT_FALSE(recorded.empty());

    std::vector<std::string> all = {ZELVOR_BINARY, "--headless"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    const std::string trace = dir_ + "trace.jsonl";
    all.insert(all.end(), {"--writable", dir_ + "writable", "--trace", trace});
    const std::string log = dir_ + "log.txt";
    ASSERT_EQ(runQuietly(all, log), 0) << readFile(log);

    const std::string replayed = readFile(trace);
    EXPECT_TRUE(replayed == recorded)
        << c.name << " parts from its recording at " << firstDifference(recorded, replayed);
}

INSTANTIATE_TEST_SUITE_P(Recorded, GoldenTrace, ::testing::ValuesIn(readCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

}  // namespace
