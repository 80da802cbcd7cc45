// Recorded runs of the runner binary: a folder's cases.txt (a name, then the
// runner's flags, one case a line) and a quiet way to run one of them. The
// golden traces and the reference pictures are both made of these.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace recorded_runs {

struct Case {
    std::string name;
    std::vector<std::string> args;  // file arguments already made absolute
    bool longRun = false;           // the line began with `long`
};

inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The cases of `dir` + "cases.txt"; `#` lines are comments. A flag's file
// argument (.txt or .plist) is relative to `dir`.
inline std::vector<Case> readCases(const std::string& dir) {
    std::vector<Case> cases;
    std::ifstream in(dir + "cases.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Case c;
        if (!(words >> c.name) || c.name[0] == '#')
            continue;
        if (c.name == "long") {
            c.longRun = true;
            words >> c.name;
        }
        for (std::string w; words >> w;) {
            const bool isFile =
                w.rfind("--", 0) != 0 && (w.ends_with(".txt") || w.ends_with(".plist"));
            c.args.push_back(isFile ? dir + w : w);
        }
        cases.push_back(c);
    }
    return cases;
}

// A case's name as a test name: letters and digits, the rest '_'.
inline std::string testName(const Case& c) {
    std::string n = c.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Starts `all` (program first) with no input, stdout and stderr into
// `logPath`, and the test's environment with `env` ("NAME=value") put over
// it; its pid, or -1 when it did not start.
inline pid_t startQuietly(std::vector<std::string> all, const std::string& logPath,
                          const std::vector<std::string>& env = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('=') + 1);
        bool replaced = false;
        for (const std::string& v : env)
            replaced = replaced || v.rfind(name, 0) == 0;
        if (!replaced)
            vars.push_back(var);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, all[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The exit status of what startQuietly started; -1 when it did not exit by
// itself, or had not within `seconds` (0: no limit) and was stopped.
inline int waitFor(pid_t pid, int seconds = 0) {
    if (pid <= 0)
        return -1;
    int status = 0;
    if (seconds == 0) {
        if (waitpid(pid, &status, 0) != pid)
            return -1;
    } else {
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == seconds * 20) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            usleep(50000);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `all` (program first) with no input and stdout and stderr into
// `logPath`; its exit status, or -1 when it did not start or did not exit.
inline int runQuietly(std::vector<std::string> all, const std::string& logPath) {
    return waitFor(startQuietly(std::move(all), logPath));
}

}  // namespace recorded_runs
