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
#include "game/GameManager.h"
#include "tools/validate/HeadlessGame.h"
#include "tools/validate/LibraryValidator.h"

extern char** environ;

namespace zelvor::host {

namespace fs = std::filesystem;

namespace {

std::string point(engine::Vec2 p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %.1f", static_cast<double>(p.x),
                  static_cast<double>(p.y));
    return buffer;
}

engine::Vec2 readPoint(const std::string& s) {
    float x = 0, y = 0;
    std::sscanf(s.c_str(), "%f %f", &x, &y);
    return engine::Vec2(x, y);
}

bool entryReached(const BlockEntry& e) {
    return e.result.reached && !(e.replayed && !e.replayAgrees);
}

// The child's descriptor for its answer.
constexpr int kAnswerFd = 3;

// Reads `fd` from its start to its end, or to one byte past `limit`.
bool readAll(int fd, std::string& out, size_t limit) {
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
    if (!engine::writeAll(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int sendAnswer(const engine::Dictionary* d) {
    return engine::writeAll(kAnswerFd, engine::writePlistString(d)) ? 0 : 2;
}

}  // namespace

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
    std::vector<std::string> args = {program_, "--verify-block", name, resources_};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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
    if (wait_) {
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        pending_ = finish(status);
    }
}

VerifyResult ProcessVerifier::poll() {
    if (pending_.done) {
        VerifyResult r = pending_;
        pending_ = VerifyResult();
        return r;
    }
    if (child_ <= 0)
        return VerifyResult();
    int status = 0;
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
    const bool read = answerFd_ >= 0 && ::lseek(answerFd_, 0, SEEK_SET) == 0 &&
                      readAll(answerFd_, bytes, engine::kMaxStoreBytes);
    closeAnswer();
    bool ok = false;
    engine::AutoreleasePool pool;
    engine::RefPtr<engine::Dictionary> d(read ? engine::readPlistString(std::move(bytes), &ok)
                                              : nullptr);
    if (!WIFEXITED(status) || !ok || !d) {
        r.error = "the check ended without an answer";
        return r;
    }
    auto text = [&d](const char* key) {
        engine::String* s = d->stringForKey(key);
        return s ? s->getString() : std::string();
    };
    r.error = text("error");
    r.passable = text("passable") == "true";
    r.fewestTaps = r.passable ? std::atoi(text("fewestTaps").c_str()) : -1;
    r.way = text("way");
    r.highest = static_cast<float>(std::atof(text("highest").c_str()));
    r.goal = static_cast<float>(std::atof(text("goal").c_str()));
    for (const char* key : {"route", "taps"}) {
        engine::Array* list = d->arrayForKey(key);
        if (!list)
            continue;
        for (const auto& item : *list)
            if (auto* s = dynamic_cast<engine::String*>(item.get()))
                (key[0] == 'r' ? r.route : r.taps).push_back(readPoint(s->getString()));
    }
    return r;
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
    const bool libraryRead = readAll(STDIN_FILENO, libraryText, engine::kMaxLibraryBytes);

    // As the validator's own command runs it.
    seedRandom(1);
    HeadlessGame game(resources, 960, 640);
    if (!game.ok()) {
        std::fprintf(stderr, "zelvor: --verify-block: %s\n", game.error().c_str());
        return 2;
    }
    // Held: the validator's frames drain the release pool.
    engine::RefPtr<engine::Dictionary> answer(engine::Dictionary::create());
    answer->setString("false", "passable");
    bool ok = false;
    engine::RefPtr<engine::Dictionary> library(
        libraryRead ? engine::readPlistString(std::move(libraryText), &ok) : nullptr);
    if (!ok || !library || !library->arrayForKey("blocks")) {
        answer->setString("the block library to check could not be read", "error");
        return sendAnswer(answer.get());
    }
    GameManager::shared()->setDataDict(library.get());
    ValidatorOptions options;
    options.only = {name};
    options.recordPaths = true;
    std::vector<BlockReport> reports;
    {
        LibraryValidator validator(game.director());
        reports = validator.validate(library.get(), options);
    }
    if (reports.empty()) {
        answer->setString("no block called \"" + name + "\" to check", "error");
        return sendAnswer(answer.get());
    }
    const BlockReport& report = reports.front();
    const bool passed = report.passed();
    answer->setString(passed ? "true" : "false", "passable");
    if (!report.problem.empty())
        answer->setString(report.problem, "error");

    // The way in to show: the hardest when it passes, else the first that fails.
    const BlockEntry* shown = nullptr;
    int most = -1;
    for (const BlockEntry& e : report.entries) {
        if (passed && e.result.taps > most) {
            most = e.result.taps;
            shown = &e;
        }
        if (!passed && !entryReached(e)) {
            shown = &e;
            break;
        }
    }
    if (passed)
        answer->setString(std::to_string(most), "fewestTaps");
    if (!passed && !shown && !report.border.typesMatch)
        answer->setString("its border types are not what saving writes", "error");
    if (shown) {
        answer->setString(shown->label + (shown->mirrored ? ", mirrored" : ""), "way");
        const float base = shown->base;
        auto toCanvas = [&](engine::Vec2 p) {
            return engine::Vec2(shown->mirrored ? 960 - p.x : p.x, p.y - base);
        };
        char number[32];
        std::snprintf(number, sizeof number, "%.1f",
                      static_cast<double>(shown->result.highestFoot - base));
        answer->setString(number, "highest");
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(shown->goal - base));
        answer->setString(number, "goal");
        const std::vector<engine::Vec2>& path = shown->result.path;
        engine::RefPtr<engine::Array> route(engine::Array::create());
        for (const engine::Vec2& p : path)
            route->addObject(engine::String::create(point(toCanvas(p))));
        answer->setObject(route.get(), "route");
        engine::RefPtr<engine::Array> taps(engine::Array::create());
        for (long t : shown->result.tapFrames) {
            if (path.empty())
                break;
            const size_t i =
                static_cast<size_t>(std::clamp<long>(t - 1, 0, static_cast<long>(path.size()) - 1));
            taps->addObject(engine::String::create(point(toCanvas(path[i]))));
        }
        answer->setObject(taps.get(), "taps");
    }
    return sendAnswer(answer.get());
}

}  // namespace zelvor::host
