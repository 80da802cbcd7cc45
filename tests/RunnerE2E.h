/*
 * Starts the runner binary as a child process, waits for it and turns what it wrote into values a
 * test can compare. RunnerE2E::run sends stdout and stderr to files in the test's folder and hands
 * them back as text in a RunResult; runHeadless does the same with the headless flags put in
 * front. That text, or a trace file, is split by lines and parsed by JsonReader one value a line,
 * and frameLines, events and summaryOf pick out what a test asks about. The folder exists from
 * SetUp to TearDown, so files written by one run are there for the next run of the same test.
 */
#pragma once
// Running build/zelvor as a separate process from a test, and reading what it
// writes: a small JSON reader for trace and summary lines, and a fixture with
// a temporary folder per test.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"

extern char** environ;  // the test's own, passed on to the runs

namespace runner_e2e {

namespace fs = std::filesystem;

// --- a small JSON reader, enough for the runner's lines ------------------------------

struct Json {
    // Tells which of the members below holds the value; the others keep their defaults. A Json
    // nobody filled in is Null.
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool b = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    bool isNull() const { return type == Type::Null; }
    bool has(const std::string& key) const { return fields.count(key) > 0; }
    // A missing key gives one shared Null instead of an insertion or a throw, so lookups can be
    // chained: j["a"]["b"] is Null when "a" is absent. Its number reads as 0 and its text as "",
    // so use has() where absent and zero must be told apart.
    const Json& operator[](const std::string& key) const {
        static const Json none;
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
};

// A recursive descent parser: value() calls itself for array items and object fields, and i_ is
// the next unread character. A nullopt at any depth is passed straight up, so there is no partial
// result. Nothing rewinds i_, so one reader serves one readAll.
class JsonReader {
  public:
    explicit JsonReader(const std::string& s) : s_(s) {}

    // Null (and `ok` false) on anything that is not exactly one JSON value.
    std::optional<Json> readAll() {
        std::optional<Json> v = value();
        blanks();
        // Text left after the value is refused: "{} x" stops with i_ at 3 while the size is 4.
        if (!v || i_ != s_.size())
            return std::nullopt;
        return v;
    }

  private:
    // Line breaks are not skipped, since the input is a single line already cut at its '\n'.
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t'))
            ++i_;
    }
    // Blanks stay skipped even when c is not there; between tokens they carry no meaning, so the
    // caller can go on to try something else.
    bool eat(char c) {
        blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // compare cuts the length at the end of the text, so a short remainder is just unequal. What
    // follows the word is not looked at: "nullx" is taken as null and the x is left for the caller
    // to refuse.
    bool word(const char* w) {
        const std::string ws = w;
        if (s_.compare(i_, ws.size(), ws) != 0)
            return false;
        i_ += ws.size();
        return true;
    }
    std::optional<std::string> string() {
        if (!eat('"'))
            return std::nullopt;
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            // Raw control characters are refused inside a string. Without the cast, a UTF-8 byte
            // of 0x80 or more would be negative where char is signed, and would be refused too.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c == '\\') {
                if (i_ >= s_.size())
                    return std::nullopt;
                const char e = s_[i_++];
                switch (e) {
                    case 'n':
                        c = '\n';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case '"':
                        c = '"';
                        break;
                    case '\\':
                        c = '\\';
                        break;
                    case '/':
                        c = '/';
                        break;
                    case 'u': {
                        if (i_ + 4 > s_.size())
                            return std::nullopt;
                        c = static_cast<char>(std::stoi(s_.substr(i_, 4), nullptr, 16));
                        i_ += 4;
                        break;
                    }
                    default:
                        return std::nullopt;
                }
            }
            out += c;
        }
        // The loop ends at the closing quote or at the end of the text; the second means the
        // string was never closed.
        if (i_ >= s_.size())
            return std::nullopt;
        ++i_;
        return out;
    }
    std::optional<Json> value() {
        blanks();
        Json j;
        if (i_ >= s_.size())
            return std::nullopt;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            j.type = Json::Type::Object;
            // The empty object is taken here because the loop below demands a key on each round.
            // For the same reason a comma before the closing brace is refused.
            if (eat('}'))
                return j;
            do {
                auto key = string();
                if (!key || !eat(':'))
                    return std::nullopt;
                auto v = value();
                if (!v)
                    return std::nullopt;
                // When a key comes twice, the later value replaces the earlier one.
                j.fields[*key] = *v;
            } while (eat(','));
            if (!eat('}'))
                return std::nullopt;
        } else if (c == '[') {
            ++i_;
            j.type = Json::Type::Array;
            if (eat(']'))
                return j;
            do {
                auto v = value();
                if (!v)
                    return std::nullopt;
                j.items.push_back(*v);
            } while (eat(','));
            if (!eat(']'))
                return std::nullopt;
        } else if (c == '"') {
            auto s = string();
            if (!s)
                return std::nullopt;
            j.type = Json::Type::String;
            j.text = *s;
        } else if (word("null")) {
            j.type = Json::Type::Null;
        } else if (word("true")) {
            j.type = Json::Type::Bool;
            j.b = true;
        } else if (word("false")) {
            j.type = Json::Type::Bool;
        } else {
            size_t used = 0;
            try {
                // stod gets the whole rest of the text and reports in `used` how much of it was
                // the number: for "12,3" that is 2, and i_ then stands on the comma. It throws
                // both when no number is there and when the number is out of range; either way the
                // value is refused.
                j.number = std::stod(s_.substr(i_), &used);
            } catch (...) {
                return std::nullopt;
            }
            if (used == 0)
                return std::nullopt;
            i_ += used;
            j.type = Json::Type::Number;
        }
        return j;
    }

    // A reference, not a copy: the string must outlive the reader.
    const std::string& s_;
    size_t i_ = 0;
};

// --- running the binary ------------------------------------------------------------

inline std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a trace that was never written
    // shows up as no lines, not as an error here.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so a run started next finds
    // the whole text on disk.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A final newline adds no empty line: "a\nb\n" gives two entries. An empty line in the middle is
// kept.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// `status` is the exit code, 128 plus the signal number when a signal ended the run, or -1 when it
// could not be started.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string fixture(const std::string& name) {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/fixtures/" + name;
}

class RunnerE2E : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testing_support::makeTempFolder("runner"); }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // No separator is added, so dir_ has to end in a slash.
    std::string path(const std::string& name) const { return dir_ + name; }

    // Runs build/zelvor with `args` (stdout and stderr caught in files) and
    // the test's environment plus `env` ("NAME=value", replacing NAME).
    RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // Files, not pipes: the child cannot block on a full pipe while waitpid waits for it. Each
        // run truncates both, so output of an earlier run survives only in its RunResult.
        const std::string outPath = path("stdout.txt"), errPath = path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> all = {ZELVOR_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of `all`, which must not change or go away before
        // the spawn.
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            // The name is compared together with its '=', so "PATH=/x" in `env` replaces PATH but
            // leaves PATH_EXTRA alone. A replaced variable is dropped, because with two entries of
            // one name it is not certain which the child would see.
            const std::string name = var.substr(0, var.find('='));
            bool replaced = false;
            for (const std::string& v : env)
                replaced = replaced || v.rfind(name + "=", 0) == 0;
            if (!replaced)
                vars.push_back(var);
        }
        std::vector<char*> envp;
        for (std::string& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        RunResult r;
        const int spawned =
            posix_spawn(&pid, ZELVOR_BINARY, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number directly; there is no child to wait for then.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << ZELVOR_BINARY;
            return r;
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A crash must not pass for an ordinary exit: signal 11 gives 139. The files are read only
        // after the wait, when the child has finished writing.
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.out = readFile(outPath);
        r.err = readFile(errPath);
        return r;
    }

    // A headless run on the built resources with a writable folder of this
    // test (kept across the test's runs, like a player's).
    RunResult runHeadless(long frames, std::vector<std::string> more) {
        std::vector<std::string> args = {
            "--headless",          "--frames",   std::to_string(frames), "--resources",
            ZELVOR_TEST_RESOURCES, "--writable", path("writable")};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }

    // Returns the full path, so a call can stand directly in an argument list.
    std::string script(const std::string& name, const std::string& text) {
        writeFile(path(name), text);
        return path(name);
    }

    // Every line of a trace, parsed.
    std::vector<Json> readTrace(const std::string& file) {
        std::vector<Json> out;
        for (const std::string& line : lines(readFile(file))) {
            // A bad line, an empty one included, fails the test but is skipped, so the remaining
            // lines are still returned.
            std::optional<Json> j = JsonReader(line).readAll();
            if (!j || j->type != Json::Type::Object) {
                ADD_FAILURE() << "not a JSON object: " << line;
                continue;
            }
            out.push_back(*j);
        }
        return out;
    }

    std::string dir_;
};

// Frame lines by frame number; events in order of writing.
inline std::map<long, Json> frameLines(const std::vector<Json>& trace) {
    std::map<long, Json> out;
    // Of two lines with the same frame number the later one stays.
    for (const Json& j : trace)
        if (!j.has("event"))
            out[static_cast<long>(j["frame"].number)] = j;
    return out;
}

// A line without an "event" field reads as empty text, so frame lines do not match an event's
// name.
inline std::vector<Json> events(const std::vector<Json>& trace, const std::string& name) {
    std::vector<Json> out;
    for (const Json& j : trace)
        if (j["event"].text == name)
            out.push_back(j);
    return out;
}

// A single line that does not parse gives nullopt without recording a failure, unlike readTrace,
// so the caller has to check the result.
inline std::optional<Json> summaryOf(const RunResult& r) {
    const std::vector<std::string> out = lines(r.out);
    if (out.size() != 1) {
        ADD_FAILURE() << "the summary is one line on stdout, got:\n" << r.out;
        return std::nullopt;
    }
    return JsonReader(out[0]).readAll();
}

}  // namespace runner_e2e
