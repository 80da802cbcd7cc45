// zelvor_server: proven scores, the daily climb and shared blocks.
//
//   zelvor_server [--port N] [--db URL] [--host ADDR] ...    HTTP, and replays
//   zelvor_server --worker --db postgresql://...             replays only
//
// Exit status: 0 stopped by SIGINT or SIGTERM, 1 could not start, 2 a bad flag.

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"
#include "game/Simulation.h"
#include "host/BestRun.h"
#include "server/Database.h"
#include "server/EngineWorker.h"
#include "server/Rules.h"
#include "server/Service.h"
#include "server/Store.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvor::server;

const char* kUsage =
    "usage: zelvor_server [--port N] [--host ADDR] [--db URL] [--resources DIR] [--library FILE]\n"
    "                     [--no-replay] [--queue-limit N] [--rate-player N] [--rate-address N]\n"
    "                     [--threads N] [--connections N] [--web DIR]\n"
    "       zelvor_server --worker --db postgresql://... [--resources DIR] [--library FILE]\n"
    "Serves the Zelvor online API on http://ADDR:N/v1 (127.0.0.1:8470 unless told), keeping its\n"
    "data in --db: a SQLite file (sqlite:PATH, server-data/zelvor.db unless told) or PostgreSQL\n"
    "(postgresql://...). Runs are replayed by the game's own simulation: in this process, and on\n"
    "PostgreSQL also in --worker processes. --port 0 takes any free port; the first line on\n"
    "stdout names the address. --web DIR also serves the web build's folder (build-web) outside\n"
    "/v1, so that the page plays with the server it came from.\n";

// An empty db, resources or library means "not told"; main and loadHeld fill in the defaults, and
// loadHeld words its error by whether library was given.
struct Flags {
    int port = 8470;
    std::string host = "127.0.0.1";
    std::string db;
    std::string resources;
    std::string library;
    bool worker = false;
    bool replay = true;
    int connections = 32;
    ServiceOptions service;
};

// Stops at the first bad flag with the reason in error. help and version are only noted, so a bad
// flag after --help still fails. A flag given twice keeps its last value.
bool parseFlags(int argc, char** argv, Flags& f, std::string& error, bool& help, bool& version) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like, even one that starts with dashes, and
        // moves i past it so that the loop does not read it as a flag.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // Generic because the targets are int and long. The cast below cannot cut the number short
        // as long as each call's upper bound fits its target, so keep that in mind when raising
        // one.
        auto number = [&](auto& out, long low, long high) {
            std::string text;
            if (!value(text))
                return false;
            const auto n = parseBounded(text, low, high);
            if (!n) {
                error = arg + " takes a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + text + "'";
                return false;
            }
            out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg == "--version")
            version = true;
        else if (arg == "--port")
            ok = number(f.port, 0, 65535);
        else if (arg == "--host")
            ok = value(f.host);
        else if (arg == "--db")
            ok = value(f.db);
        else if (arg == "--resources")
            ok = value(f.resources);
        else if (arg == "--library")
            ok = value(f.library);
        else if (arg == "--worker")
            f.worker = true;
        else if (arg == "--no-replay")
            f.replay = false;
        else if (arg == "--queue-limit")
            ok = number(f.service.queueLimit, 1, 100000000);
        else if (arg == "--rate-player")
            ok = number(f.service.writesPerPlayer, 1, 1000000);
        else if (arg == "--rate-address")
            ok = number(f.service.writesPerAddress, 1, 1000000);
        else if (arg == "--threads")
            ok = number(f.service.threads, 1, 4096);
        else if (arg == "--connections")
            ok = number(f.connections, 1, 1024);
        else if (arg == "--web") {
            std::string folder;
            std::string why;
            ok = value(folder);
            // Opened while parsing, so that a wrong folder is reported as a bad flag, before any
            // data is touched.
            if (ok && !f.service.web.open(folder, why)) {
                error = "--web: " + why;
                return false;
            }
        } else {
            error = "unknown flag '" + arg + "'";
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

// The held block library's bytes and identity; false with one line.
bool loadHeld(const Flags& flags, HeldGame& held, std::string& error) {
    held.resources = flags.resources;
    const std::string path =
        flags.library.empty()
            ? (fs::path(held.resources) / "plists" / "zelvor_levelDict.plist").string()
            : flags.library;
    // The bytes are read up to a size limit, then the library is identified from the same path;
    // held must be complete before main hands it to the engine and the service, which share it.
    if (engine::readRegularFile(path, held.libraryBytes, engine::kMaxLibraryBytes) !=
        engine::ReadResult::Ok) {
        error = (flags.library.empty() ? "the shipped block library '" : "--library '") + path +
                "': cannot read it";
        return false;
    }
    return zelvor::host::identifyLibrary(path, held.library, error);
}

}  // namespace

int main(int argc, char** argv) {
    Flags flags;
    std::string error;
    bool help = false, version = false;
    if (!parseFlags(argc, argv, flags, error, help, version)) {
        std::fprintf(stderr, "zelvor_server: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Answered before resources, database or lock are looked at, so both work on a machine where
    // the server could not start.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::printf("zelvor_server %s (simulation %d)\n", ZELVOR_VERSION,
                    zelvor::kSimulationVersion);
        return 0;
    }
    if (flags.resources.empty())
        flags.resources = engine::FileUtils::defaultResourceRoot(ZELVOR_DEFAULT_RESOURCES,
                                                                 argc > 0 ? argv[0] : nullptr);
    DbTarget target;
    if (!parseDbUrl(flags.db, "server-data/zelvor.db", target, error)) {
        std::fprintf(stderr, "zelvor_server: %s\n", error.c_str());
        return 2;
    }
    if (flags.worker && target.engine != DbEngine::Postgres) {
        std::fprintf(stderr,
                     "zelvor_server: --worker needs --db postgresql://...; with SQLite the "
                     "server replays in its own process\n");
        return 2;
    }
    // Many connection threads would each get a heap arena of their own and
    // keep what they freed; a few shared ones hold the memory down.
    mallopt(M_ARENA_MAX, 4);
    // sodium_init returns 1 when it was already started, which is no failure; only a negative
    // result is.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "zelvor_server: the crypto library did not start\n");
        return 1;
    }
    HeldGame held;
    if (!loadHeld(flags, held, error)) {
        std::fprintf(stderr, "zelvor_server: %s\n", error.c_str());
        // A library named by flag that cannot be used counts as a bad flag (2); the shipped one
        // failing is a failed start (1).
        return flags.library.empty() ? 1 : 2;
    }

    // SIGINT and SIGTERM end the process in order; every thread made from
    // here on leaves them to the waiting one below.
    sigset_t stopSignals;
    // A thread inherits the signal mask of the one that makes it, so this must stay ahead of the
    // database, the engine and the service. A single thread with SIGTERM unblocked could receive
    // it, and the default action would end the process at once.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // One process replays from a SQLite file: two would replay a run twice.
    int lockFd = -1;
    if (target.engine == DbEngine::Sqlite) {
        std::error_code ec;
        // "server-data/zelvor.db" gives "server-data"; a bare file name gives an empty path and
        // nothing to create. A failure to create the folder shows when the lock file is opened.
        const fs::path folder = fs::path(target.path).parent_path();
        if (!folder.empty())
            fs::create_directories(folder, ec);
        const std::string lockPath = target.path + ".lock";
        // The lock belongs to the open descriptor, not to the file's existence: the kernel drops
        // it when the process ends, so a leftover .lock file does not stop the next start. LOCK_NB
        // makes a second server fail at once instead of waiting.
        lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "zelvor_server: --db '%s': %s\n", target.path.c_str(),
                         lockFd < 0 ? "cannot open its lock file"
                                    : "another zelvor_server is using this SQLite file");
            return 1;
        }
    }

    std::unique_ptr<Database> db;
    try {
        // The constructor reports failure by throwing; the pointer lets the database outlive the
        // try block.
        db = std::make_unique<Database>(target, static_cast<size_t>(flags.connections));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvor_server: %s\n", e.what());
        return 1;
    }
    Store store(*db);
    // Draws on the worker pool: replayNext keeps its connection for a whole replay, which would
    // otherwise take one away from the HTTP handlers.
    Store engineStore(*db, true);
    // --worker wins over --no-replay, as a worker has nothing else to do.
    EngineWorker engine(held, engineStore, flags.replay || flags.worker);
    if (!engine.start(error)) {
        std::fprintf(stderr, "zelvor_server: %s\n", error.c_str());
        return 1;
    }
    // For PostgreSQL just the word is printed, since the URL may carry a password.
    const std::string where =
        target.engine == DbEngine::Sqlite ? "sqlite " + target.path : std::string("postgresql");

    // A worker needs no listener, so the main thread itself waits for the signal. sigwait takes it
    // because it was blocked above.
    if (flags.worker) {
        std::printf("zelvor_server: replaying runs (%s)\n", where.c_str());
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stopSignals, &sig);
        engine.stop();
        return 0;
    }

    // Keeps references to the store, the engine and the held game, so it is declared after them
    // and destroyed before them.
    Service service(store, engine, held, flags.service);
    // Bound before the address is printed: with --port 0 the real port is known only now, and a
    // client that reads the line can connect to a socket that already exists.
    const int port = service.bind(flags.host, flags.port);
    if (port < 0) {
        std::fprintf(stderr, "zelvor_server: --port %d: cannot listen on %s:%d\n", flags.port,
                     flags.host.c_str(), flags.port);
        return 1;
    }
    std::printf("zelvor_server: listening on http://%s:%d (%s)\n", flags.host.c_str(), port,
                where.c_str());
    // Output to a pipe is buffered, and a program waiting for this first line would not see it
    // without the flush.
    std::fflush(stdout);
    // serve blocks the main thread until stop is called, so the wait for a signal needs a thread
    // of its own.
    std::thread waiter([&service, &stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        service.stop();
    });
    service.serve();
    // Stopped: by a signal, or the listener failed (then the waiter is
    // sent one so that it ends too).
    ::kill(::getpid(), SIGTERM);
    // After a normal stop the waiter has already had its signal, and the extra SIGTERM stays
    // pending, blocked in the main thread, without changing the exit status. The join must come
    // before service goes away, as the waiter holds a reference to it.
    waiter.join();
    engine.stop();
    // Closing gives up the SQLite lock, so it comes after the engine has stopped: another server
    // must not begin replaying from the file before then.
    if (lockFd >= 0)
        ::close(lockFd);
    return 0;
}
