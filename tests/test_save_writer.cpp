// Saves off the game thread: handed over at once, written atomically by the
// writer's own thread, a newer save of a file replacing one not yet begun,
// failures told afterwards, nothing lost at the end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/SaveWriter.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds every write at the moment before its rename until let go, and counts
// the writes that got there.
class HeldWrites {
  public:
    HeldWrites() {
        setAtomicWriteHook([this](const std::string&) {
            std::unique_lock lock(mutex_);
            ++writes_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            return true;
        });
    }
    ~HeldWrites() { setAtomicWriteHook({}); }
    void waitForWrites(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writes_ >= n; });
    }
    void release() {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int writes() {
        std::unique_lock lock(mutex_);
        return writes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int writes_ = 0;
    bool released_ = false;
};

class SaveWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = testing_support::makeTempFolder("save-writer"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

}  // namespace

TEST_F(SaveWriterTest, ABurstOfSavesCostsTheDiskTwoWritesAndTheNewestLands) {
    const std::string store = dir + "UserDefault.xml", skins = dir + "skins.plist";
    HeldWrites held;
    {
        SaveWriter writer;
        writer.write(store, "count 1");
        held.waitForWrites(1);  // the first save is being written
        for (int n = 2; n <= 100; ++n)
            writer.write(store, "count " + std::to_string(n));
        writer.write(skins, "skins");
        held.release();
        writer.drain();
        EXPECT_EQ(readFile(store), "count 100");
        EXPECT_EQ(readFile(skins), "skins");
        EXPECT_EQ(held.writes(), 3) << "the first, the newest of the burst, the other file";
        EXPECT_TRUE(writer.takeFailures().empty());
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(isAtomicTempName(entry.path().filename().string())) << entry.path();
}

TEST_F(SaveWriterTest, AFailedSaveIsToldAfterwardsAndKeepsTheOldFile) {
    const std::string store = dir + "UserDefault.xml";
    SaveWriter writer;
    writer.write(store, "old");
    writer.drain();
    setAtomicWriteHook([](const std::string&) {
        errno = ENOSPC;
        return false;
    });
    writer.write(store, "new");
    writer.drain();
    setAtomicWriteHook({});
    EXPECT_EQ(writer.takeFailures(), std::vector<WriteFailure>{WriteFailure::DiskFull});
    EXPECT_TRUE(writer.takeFailures().empty()) << "told once";
    EXPECT_EQ(readFile(store), "old");
}

TEST_F(SaveWriterTest, TheEndWritesWhatStillWaits) {
    const std::string store = dir + "UserDefault.xml";
    HeldWrites held;
    {
        SaveWriter writer;
        writer.write(store, "first");
        held.waitForWrites(1);
        writer.write(store, "last");
        held.release();
    }  // no drain: the writer's end does it
    EXPECT_EQ(readFile(store), "last");
}

// The block validator forks copies of itself with the settings writer's
// thread started: a copy has only the game thread, so without stopping the
// writer first its saves would wait for ever for a thread that is not there.
TEST_F(SaveWriterTest, ACopyForkedAfterStopThreadWritesItsOwnSaves) {
    const std::string parentFile = dir + "parent.xml", childFile = dir + "child.xml";
    SaveWriter writer;
    writer.write(parentFile, "parent");
    writer.stopThread();
    EXPECT_EQ(readFile(parentFile), "parent") << "stopping writes what waits";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // a copy stuck waiting ends as a failure, not a hung test
        writer.write(childFile, "child");
        writer.drain();
        const bool ok = writer.takeFailures().empty() && readFile(childFile) == "child";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status))
        << "the copy hung or died (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's writer starts again with the next save.
    writer.write(parentFile, "again");
    writer.drain();
    EXPECT_EQ(readFile(parentFile), "again");
}
