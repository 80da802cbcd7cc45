/*
 * Spawns the server as a child process and learns its address by polling the file that takes its
 * standard output. The constructor blocks until the address appears, the start fails or 20 seconds
 * pass. Failure shows only as an empty url(), so a test checks that first. The destructor ends the
 * child.
 */
#pragma once
// The real server (build/zelvor_server) on a free port of 127.0.0.1, with a
// SQLite file of the test's own in `dir` and `library` (the thorn run's
// unless told) as the block library it holds. Stopped with SIGTERM when the test is over.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RunnerE2E.h"

namespace runner_e2e {

class RealServer {
  public:
    // `dir` must end in a slash, as names are simply appended: "/tmp/a/" gives "/tmp/a/server.db".
    explicit RealServer(const std::string& dir,
                        const std::string& library = fixture("runner_thorn.plist")) {
        const std::string out = dir + "server-out.txt";
        std::vector<std::string> args = {std::string(ZELVOR_BUILD_DIR) + "/zelvor_server",
                                         "--port",
                                         "0",
                                         "--db",
                                         "sqlite:" + dir + "server.db",
                                         "--resources",
                                         ZELVOR_TEST_RESOURCES,
                                         "--library",
                                         library};
        // These pointers reach into the strings of `args`, which must stay unchanged until the
        // spawn.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // "zelvor_server: listening on http://127.0.0.1:PORT (...)"
        const auto started = std::chrono::steady_clock::now();
        while (pid_ && url_.empty() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
            const std::string text = readFile(out);
            const size_t at = text.find("http://127.0.0.1:");
            const size_t end = at == std::string::npos ? at : text.find(' ', at);
            if (end != std::string::npos)
                url_ = text.substr(at, end - at);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~RealServer() {
        // kill() with pid 0 would signal the test's own process group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and reap the same child twice.
    RealServer(const RealServer&) = delete;
    RealServer& operator=(const RealServer&) = delete;
    const std::string& url() const { return url_; }

  private:
    pid_t pid_ = 0;
    std::string url_;
};

}  // namespace runner_e2e
