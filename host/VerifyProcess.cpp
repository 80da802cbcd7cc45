/*
 * Runs the check of a block in a second copy of this program and collects what it answers. start()
 * puts the library in one memory file and makes another for the answer, then spawns the child with
 * them as its standard input and descriptor 3. poll() hands out a result once, either one already
 * waiting in pending_ or one read after the child has ended. At most one child exists at a time,
 * since start() cancels the one before. runVerifyChild() is what the spawned copy executes.
 */
#include "host/VerifyProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/Helpers.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "host/VerifyAnswer.h"
#include "tools/validate/HeadlessGame.h"

extern char** environ;

namespace zelvor::host {

namespace fs = std::filesystem;

namespace {

// The child's descriptor for its answer.
constexpr int kAnswerFd = 3;

// Reads `fd` from its start to its end, or to one byte past `limit`.
bool readAll(int fd, std::string& out, size_t limit) {
    // Exactly `limit` bytes still succeed; one more makes the read fail. A call broken off by a
    // signal is tried again.
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > limit)
            return false;
    }
}

// A file in memory holding `bytes`, read from its start; -1 on failure.
int memoryFile(const char* name, const std::string& bytes) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // Writing leaves the offset at the end, and a duplicated descriptor shares that offset, so
    // without the rewind the child would find its input already at its end.
    if (!engine::writeAll(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The link names the running executable whatever argv[0] says; argv[0], made absolute, is only the
// fallback. An empty result makes start() report an error instead of spawning.
std::string ownProgramPath(const char* argv0) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self.string();
    return argv0 ? fs::absolute(argv0, ec).string() : std::string();
}

ProcessVerifier::ProcessVerifier(std::string program, std::string resources, bool wait)
    : program_(std::move(program)), resources_(std::move(resources)), wait_(wait) {}

ProcessVerifier::~ProcessVerifier() {
    cancel();
}

// Also drops a result not yet polled, so an answer to an earlier request can't be taken for the
// next one's. Waiting after the kill reaps the child, which would otherwise stay as a zombie;
// doing nothing when no child runs makes it fit for start() and the destructor alike.
void ProcessVerifier::cancel() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        int status = 0;
        waitpid(child_, &status, 0);
    }
    child_ = -1;
    closeAnswer();
    pending_ = VerifyResult();
}

void ProcessVerifier::closeAnswer() {
    if (answerFd_ >= 0)
        ::close(answerFd_);
    answerFd_ = -1;
}

void ProcessVerifier::start(const std::string& library, const std::string& name) {
    cancel();
    // Failures here go into pending_ instead of being returned, so the caller learns of them from
    // poll() like any other result.
    if (program_.empty()) {
        pending_.done = true;
        pending_.error = "this program cannot find itself to check the block";
        return;
    }
    const int libraryFd = memoryFile("zelvor-verify-library", library);
    answerFd_ = memoryFile("zelvor-verify-answer", std::string());
    if (libraryFd < 0 || answerFd_ < 0) {
        if (libraryFd >= 0)
            ::close(libraryFd);
        closeAnswer();
        pending_.done = true;
        pending_.error = "could not hand the block to the check";
        return;
    }
    // `argv` points into these strings, so the vector must be complete before the pointers are
    // taken and must live until the spawn returns.
    std::vector<std::string> args = {program_, "--verify-block", name, resources_};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The library is duplicated first because its own descriptor may be number 3, which the next
    // action overwrites. The copies lose the close-on-exec flag that the memory files were made
    // with, so they stay open in the child.
    posix_spawn_file_actions_adddup2(&actions, libraryFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answerFd_, kAnswerFd);
    // The child's own reports stay out of the runner's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(libraryFd);
    if (rc != 0) {
        closeAnswer();
        pending_.done = true;
        pending_.error = "could not start the check";
        return;
    }
    child_ = pid;
    // The result is parked in pending_ with child_ cleared, so busy() is already false and the
    // next poll() delivers it just as in a window run.
    if (wait_) {
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        pending_ = finish(status);
    }
}

VerifyResult ProcessVerifier::poll() {
    if (pending_.done) {
        // Copied out and reset, so a second poll() reports nothing done.
        VerifyResult r = pending_;
        pending_ = VerifyResult();
        return r;
    }
    if (child_ <= 0)
        return VerifyResult();
    int status = 0;
    // WNOHANG keeps the frame from stalling: 0 means the child is still running.
    const pid_t got = waitpid(child_, &status, WNOHANG);
    if (got == 0)
        return VerifyResult();
    child_ = -1;
    return finish(status);
}

VerifyResult ProcessVerifier::finish(int status) {
    VerifyResult r;
    r.done = true;
    std::string bytes;
    // The child wrote through a descriptor sharing this offset, which now stands after its last
    // byte, so the answer must be read from the start again.
    const bool read = answerFd_ >= 0 && ::lseek(answerFd_, 0, SEEK_SET) == 0 &&
                      readAll(answerFd_, bytes, engine::kMaxStoreBytes);
    closeAnswer();
    // A child ended by a signal may have written only part of an answer, so its file is not
    // parsed. The exit code itself is not looked at; the text decides.
    if (!WIFEXITED(status) || !read) {
        r.error = "the check ended without an answer";
        return r;
    }
    return readVerifyAnswer(std::move(bytes));
}

int runVerifyChild(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::fprintf(stderr,
                     "zelvor: --verify-block wants NAME RESOURCES, the library on its input\n");
        return 2;
    }
    const std::string& name = args[1];
    const std::string& resources = args[2];
    std::string libraryText;
    // A failed read does not stop here: the flag is passed on, and the answer then tells the
    // editor that the library could not be read.
    const bool libraryRead = readAll(STDIN_FILENO, libraryText, engine::kMaxLibraryBytes);

    // As the validator's own command runs it.
    seedRandom(1);
    HeadlessGame game(resources, 960, 640);
    if (!game.ok()) {
        std::fprintf(stderr, "zelvor: --verify-block: %s\n", game.error().c_str());
        return 2;
    }
    const std::string answer =
        verifyBlockAnswer(game.director(), std::move(libraryText), libraryRead, name);
    return engine::writeAll(kAnswerFd, answer) ? 0 : 2;
}

}  // namespace zelvor::host
