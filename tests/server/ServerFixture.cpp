/*
 * Runs the server, the game binary and a PostgreSQL cluster as child processes and talks to them
 * through pipes, loopback sockets and temporary files. SetUp picks a folder and a database,
 * startServer launches a server on that database and reads the port it prints, and the first
 * server with a port gets the client behind api(). That order matters, as each step uses what the
 * one before it stored. The cluster is one object for the whole program, while servers belong to a
 * single test and die in its TearDown.
 */
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace server_test {

namespace fs = std::filesystem;

std::string engineName(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

std::string makeTempFolder(const std::string& tag) {
    // mkdtemp replaces the six X's inside this very buffer, so the string that was the pattern
    // becomes the folder's name. An empty result means that no folder was made.
    std::string pattern = (fs::temp_directory_path() / ("zelvor-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
    // from an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

// A server that refuses a large body closes the connection while the client
// may still be sending: that is an answer to read, not a reason to die.
const bool kIgnoreBrokenPipes = [] {
    ::signal(SIGPIPE, SIG_IGN);
    // An ignored signal stays ignored across fork and exec, so the child processes start with this
    // setting as well.
    return true;
}();

// Binding to port 0 lets the kernel choose, getsockname reads the choice back, and the close gives
// the port up again. The number is a hint, not a reservation; 0 means failure.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Runs a program and waits for it; its exit status, its output in `output`.
int runProgram(const std::vector<std::string>& args, std::string* output,
               const std::vector<std::string>& env = {}) {
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        // putenv keeps the pointer, not a copy; env outlives the exec. Only the child's
        // environment changes.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp fails; the text goes into the pipe and so into `output`. _exit
        // skips static destructors, which in this forked copy would stop the parent's PostgreSQL
        // cluster.
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    // The pipe is drained before waitpid: a child with more output than the pipe holds would
    // otherwise block while the parent waits for it. The read ends only when every write end is
    // closed, hence the parent's own close above.
    while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output)
        *output = text;
    // An exit status of 3 gives 3; death by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// --- PostgreSQL ------------------------------------------------------------

PostgresCluster& PostgresCluster::shared() {
    static PostgresCluster cluster;
    return cluster;
}

// A failure is kept in error_ with started_ left false, not thrown. A throw would make the next
// shared() call construct the cluster again; this way each createDatabase reports the same reason.
PostgresCluster::PostgresCluster() {
    // Newest first: with 16 and 14 installed, 16 is used.
    for (const char* version : {"17", "16", "15", "14", "13"}) {
        const std::string bin = std::string("/usr/lib/postgresql/") + version + "/bin";
        if (fs::exists(bin + "/initdb")) {
            bin_ = bin;
            break;
        }
    }
    if (bin_.empty()) {
        error_ = "PostgreSQL's server is not installed (Debian: postgresql; scripts/setup.sh)";
        return;
    }
    folder_ = makeTempFolder("pg");
    port_ = freePort();
    // PostgreSQL will not run as root: then its own user runs it.
    if (::geteuid() == 0) {
        // mkdtemp gives the folder mode 0700, so unless postgres owns it, initdb could not write
        // there.
        if (const passwd* pw = ::getpwnam("postgres")) {
            ::chown(folder_.c_str(), pw->pw_uid, pw->pw_gid);
        } else {
            error_ = "running as root and there is no postgres user to run PostgreSQL as";
            return;
        }
    }
    std::string out;
    if (!run({bin_ + "/initdb", "-D", folder_ + "/data", "-U", "zelvor", "-A", "trust", "-E",
              "UTF8", "--no-sync", "--locale=C"},
             &out)) {
        error_ = "initdb failed: " + out;
        return;
    }
    // The port was free when asked, but another test may take it before
    // PostgreSQL binds it: then again on another one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (attempt > 0)
            port_ = freePort();
        // With -w, success means the server already accepts connections. -l matters for
        // runProgram: the server outlives pg_ctl, and if it held the output pipe open, the read
        // there would not end. -k keeps the socket in the cluster's own folder.
        if (run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/log", "-w", "-t",
                 "60", "-o",
                 "-k " + folder_ + " -p " + std::to_string(port_) +
                     " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300"
                     " -c shared_buffers=16MB",
                 "start"},
                &out)) {
            // Drops the message of an earlier failed attempt, which the check after the loop would
            // take for a final failure.
            error_.clear();
            break;
        }
        error_ = "pg_ctl start failed: " + out + readFile(folder_ + "/log");
        // A start that timed out may still have a server on the data folder, which would block the
        // next attempt. The result is ignored, since there may be nothing to stop.
        run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
    }
    if (!error_.empty())
        return;
    started_ = true;
}

PostgresCluster::~PostgresCluster() {
    if (started_)
        run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
    if (!folder_.empty()) {
        // With an error_code, remove_all reports failure without throwing, and a throw from a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

bool PostgresCluster::run(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> full = args;
    if (::geteuid() == 0)
        full.insert(full.begin(), {"runuser", "-u", "postgres", "--"});
    return runProgram(full, output) == 0;
}

std::string PostgresCluster::createDatabase() {
    if (!started_) {
        ADD_FAILURE() << error_;
        return {};
    }
    // Process 4321 gets zelvor_test_4321_1, then _2. The name goes unquoted into the SQL, so it
    // must stay within lower-case letters, digits and underscores.
    const std::string name =
        "zelvor_test_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    const std::string base = "postgresql://zelvor@127.0.0.1:" + std::to_string(port_) + "/";
    // CREATE DATABASE needs a connection to some existing database; initdb always makes one called
    // postgres.
    PGconn* conn = PQconnectdb((base + "postgres").c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot reach the test cluster: " << PQerrorMessage(conn);
        // A failed connection must be freed too, but only after its message is read, because the
        // text belongs to conn.
        PQfinish(conn);
        return {};
    }
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        ADD_FAILURE() << "CREATE DATABASE failed: " << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    return ok ? base + name : std::string();
}

// --- the server process ---------------------------------------------------------

ServerProcess::~ServerProcess() {
    // SIGKILL cannot be caught, so the wait that follows does not hang on a server that ignores
    // gentler signals. After an earlier wait(), pid_ is -1 and nothing is signalled.
    if (pid_ > 0) {
        kill(SIGKILL);
        wait();
    }
}

bool ServerProcess::start(const std::vector<std::string>& flags, std::string& error) {
    const std::string folder = makeTempFolder("server-err");
    errPath_ = folder + "/stderr.txt";
    int pipefd[2];
    if (::pipe(pipefd) != 0) {
        error = "no pipe";
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipefd[1], 1);
        // stderr goes to a file, as a pipe that nobody drains could fill up and stall the server.
        // errors() can also read the file after the process has ended.
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<std::string> args = {ZELVOR_SERVER_BINARY, "--resources",
                                         ZELVOR_TEST_RESOURCES};
        args.insert(args.end(), flags.begin(), flags.end());
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipefd[0], POLLIN, 0};
        // Short polls let the loop look at the deadline even while the server prints nothing.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char c[256];
        const ssize_t n = ::read(pipefd[0], c, sizeof c);
        // End of file means that the server closed stdout, usually by exiting, so the failure is
        // reported without using up the 60 seconds.
        if (n <= 0)
            break;
        line.append(c, static_cast<size_t>(n));
    }
    ::close(pipefd[0]);
    const size_t at = line.find("http://127.0.0.1:");
    if (at != std::string::npos)
        port_ = std::atoi(line.c_str() + at + 17);
    if (line.find('\n') == std::string::npos) {
        // pid_ stays set here, so the destructor still kills and reaps a child that was merely
        // silent.
        error = "the server did not start: " + readFile(errPath_);
        return false;
    }
    return true;
}

void ServerProcess::kill(int signal) {
    // The guard is essential: kill(-1, ...) would signal every process this user may signal.
    if (pid_ > 0)
        ::kill(pid_, signal);
}

int ServerProcess::wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the number may be given to another process, so forgetting it keeps a later
    // kill() from hitting a stranger.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::errors() const {
    return readFile(errPath_);
}

// --- the client ------------------------------------------------------------------

Api::Api(int port) : client_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
    client_->set_read_timeout(60, 0);
    client_->set_connection_timeout(5, 0);
}

namespace {
Reply replyOf(const httplib::Result& r) {
    Reply reply;
    // No answer at all, such as a refused connection or a timeout, shows as status 0.
    if (!r)
        return reply;
    reply.status = r->status;
    reply.body = r->body;
    // Of a repeated header only the last value stays, and lookups in this map are case-sensitive,
    // unlike httplib's.
    for (const auto& [k, v] : r->headers)
        reply.headers[k] = v;
    return reply;
}
}  // namespace

Reply Api::get(const std::string& path) {
    return replyOf(client_->Get(path.c_str()));
}

Reply Api::post(const std::string& path, const std::string& body, const std::string& token,
                const std::string& type) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return replyOf(client_->Post(path.c_str(), headers, body, type.c_str()));
}

Reply rawPost(int port, const std::string& path, const std::string& token, size_t declared,
              size_t sent, const std::string& extraHeaders) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    // Each extra header must bring its own "\r\n", because the one added after them is the blank
    // line that ends the head.
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                       std::to_string(declared) + "\r\nAuthorization: Bearer " + token + "\r\n" +
                       extraHeaders + "\r\n";
    head += std::string(sent, '#');
    for (size_t off = 0; off < head.size();) {
        const ssize_t n = ::send(fd, head.data() + off, head.size() - off, MSG_NOSIGNAL);
        // A server that refuses early may close while the body is being sent; sending stops, but
        // its answer is still read below.
        if (n <= 0)
            break;
        off += static_cast<size_t>(n);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Five seconds of silence end the read, so a server that waits for the rest of the body
        // yields status 0, not a hang.
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        const size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos) {
            const size_t cl = text.find("Content-Length: ");
            if (cl != std::string::npos &&
                text.size() >= end + 4 + std::stoul(text.substr(cl + 16)))
                break;
        }
    }
    ::close(fd);
    if (text.rfind("HTTP/1.1 ", 0) == 0)
        reply.status = std::atoi(text.c_str() + 9);
    const size_t end = text.find("\r\n\r\n");
    if (end != std::string::npos)
        reply.body = text.substr(end + 4);
    return reply;
}

GameRun runGame(const std::vector<std::string>& args) {
    std::vector<std::string> full = {ZELVOR_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    GameRun run;
    // stdout and stderr apart: the summary is the last line of stdout.
    const std::string folder = makeTempFolder("game-err");
    // The first argument after the script becomes $0, here the error file, and the rest become
    // "$@", the game and its flags. exec replaces the shell, so the status is the game's own.
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", folder + "/err.txt"};
    shell.insert(shell.end(), full.begin(), full.end());
    run.status = runProgram(shell, &run.out, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    run.err = readFile(folder + "/err.txt");
    std::error_code ec;
    fs::remove_all(folder, ec);
    return run;
}

// --- the fixture -------------------------------------------------------------------

void ServerTest::SetUp() {
    dir_ = makeTempFolder("server-test");
    db_ = freshDatabase();
}

void ServerTest::TearDown() {
    api_.reset();
    // Destroying the servers kills and reaps them, which must come before their database files are
    // removed.
    servers_.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string ServerTest::freshDatabase() {
    if (GetParam() == Engine::Sqlite) {
        static int n = 0;
        return "sqlite:" + dir_ + "/db" + std::to_string(++n) + "/zelvor.db";
    }
    return PostgresCluster::shared().createDatabase();
}

ServerProcess& ServerTest::startServer(const std::vector<std::string>& flags, std::string db) {
    std::vector<std::string> all = {"--port", "0", "--db", db.empty() ? db_ : db};
    all.insert(all.end(), flags.begin(), flags.end());
    servers_.push_back(std::make_unique<ServerProcess>());
    std::string error;
    EXPECT_TRUE(servers_.back()->start(all, error)) << error;
    // Only the first server with a port gets the client, so api() keeps talking to it when more
    // are started. A worker that prints no address leaves api_ empty.
    if (!api_ && servers_.back()->port() > 0)
        api_ = std::make_unique<Api>(servers_.back()->port());
    // The vector holds pointers, so this reference stays valid when later servers make it grow.
    return *servers_.back();
}

std::pair<std::string, std::string> ServerTest::newPlayer(Api& api, const std::string& name) {
    const Reply r = api.post("/v1/players", json{{"name", name}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    const json j = r.js();
    // EXPECT_EQ does not stop the test, and a body that is not JSON parses to a discarded value,
    // so the shape is checked before the fields are read.
    if (!j.is_object() || !j.contains("token"))
        return {};
    return {j["player"].get<std::string>(), j["token"].get<std::string>()};
}

json ServerTest::waitForRun(Api& api, const std::string& run, double seconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    json j;
    while (std::chrono::steady_clock::now() < deadline) {
        const Reply r = api.get("/v1/runs/" + run);
        j = r.js();
        if (r.status == 200 && j.is_object() && j["status"] != "queued")
            return j;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the last answer is returned, perhaps still "queued", so callers must check the
    // status themselves.
    return j;
}

std::string ServerTest::fixture(const std::string& name) {
    return std::string(ZELVOR_SOURCE_DIR) + "/tests/fixtures/" + name;
}

std::string ServerTest::shippedLibrary() {
    return std::string(ZELVOR_TEST_RESOURCES) + "/plists/zelvor_levelDict.plist";
}

}  // namespace server_test
