// Golden traces: seeded runs recorded once (tests/golden/cases.txt, recorded
// by tests/golden/record.sh) and replayed through the runner binary on every
// build. The trace must come back byte for byte: speed work, new backends and
// mends elsewhere may change how the game gets its results, never the results.
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "RecordedRuns.h"

namespace {

namespace fs = std::filesystem;

const std::string kGoldenDir = std::string(ZELVOR_SOURCE_DIR) + "/tests/golden/";

using GoldenCase = recorded_runs::Case;
using recorded_runs::readFile;
using recorded_runs::runQuietly;

// The optimised tree replays every case; a debug or sanitizer build, where a
// frame costs ten times as much, skips the long ones.
constexpr bool kRunsLongCases =
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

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

INSTANTIATE_TEST_SUITE_P(Recorded, GoldenTrace,
                         ::testing::ValuesIn(recorded_runs::readCases(kGoldenDir)),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return recorded_runs::testName(info.param);
                         });

}  // namespace
