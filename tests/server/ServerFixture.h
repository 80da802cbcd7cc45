#pragma once
// The server as its players meet it: the real zelvor_server started on
// 127.0.0.1 (a free port), on a SQLite file in a temporary folder or on a
// database of a throwaway PostgreSQL cluster that the tests start
// themselves, and the real game binary to record runs with.

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace server_test {

using json = nlohmann::json;

enum class Engine { Sqlite, Postgres };
std::string engineName(const testing::TestParamInfo<Engine>& info);

std::string makeTempFolder(const std::string& tag);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A PostgreSQL cluster of its own, in a temporary folder on a free port,
// started on first use and stopped when the test program ends.
class PostgresCluster {
  public:
    static PostgresCluster& shared();
    ~PostgresCluster();
    // A new empty database: its postgresql:// URL. Fails the test (and
    // returns empty) when PostgreSQL cannot be started.
    std::string createDatabase();
    const std::string& error() const { return error_; }

  private:
    PostgresCluster();
    bool run(const std::vector<std::string>& args, std::string* output = nullptr);
    std::string folder_, bin_, error_;
    int port_ = 0;
    int databases_ = 0;
    bool started_ = false;
};

// One zelvor_server process.
class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    // Starts it with these flags and waits for its "listening" line (or,
    // for a worker, its first line). False with the reason in `error`.
    bool start(const std::vector<std::string>& flags, std::string& error);
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    void kill(int signal);
    // Waits for the process to end; its exit status (or 128 + signal).
    int wait();
    // What it wrote on stderr so far (for messages).
    std::string errors() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string errPath_;
};

// A client of the server's API.
struct Reply {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
    json js() const { return json::parse(body, nullptr, false); }
};
class Api {
  public:
    explicit Api(int port);
    Reply get(const std::string& path);
    Reply post(const std::string& path, const std::string& body, const std::string& token = {},
               const std::string& type = "application/json");

  private:
    std::unique_ptr<httplib::Client> client_;
};

// Sends a request's head and the first `sent` bytes of a body of
// `declared` bytes, then reads the answer: what a server that refuses a
// large body before reading it says.
Reply rawPost(int port, const std::string& path, const std::string& token, size_t declared,
              size_t sent, const std::string& extraHeaders = {});

// The game binary's headless run; stdout, stderr and the exit status.
struct GameRun {
    int status = 0;
    std::string out, err;
};
GameRun runGame(const std::vector<std::string>& args);

// The fixture: a fresh database and a server on it for each test.
class ServerTest : public testing::TestWithParam<Engine> {
  public:
    static std::string fixture(const std::string& name);
    static std::string shippedLibrary();

  protected:
    void SetUp() override;
    void TearDown() override;

    // The --db of a fresh database of the test's engine.
    std::string freshDatabase();
    // Starts a server on `db` (the test's own unless given) with these flags.
    ServerProcess& startServer(const std::vector<std::string>& flags = {}, std::string db = {});
    Api& api() { return *api_; }
    // A new player's id and token.
    std::pair<std::string, std::string> newPlayer(Api& api, const std::string& name = "Tester");
    // Polls a run until it is no longer queued (at most `seconds`).
    json waitForRun(Api& api, const std::string& run, double seconds = 30);

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    std::string db_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::unique_ptr<Api> api_;
};

}  // namespace server_test
