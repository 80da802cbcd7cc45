// zelvor_server_load: a running server under load, from 127.0.0.1 only and
// bounded in count and time: readers fetch boards as fast as they can while
// writers submit twenty-minute runs of the autopilot; then board reads a
// second with their p50 and p99, runs verified a second, and the server's
// peak memory. scripts/server_load.sh starts the server on each engine.
//
//   zelvor_server_load --port N --pid PID [--readers 200] [--writers 20]
//                      [--seconds 10] [--runs 200] [--resources DIR]

#include <httplib.h>
#include <sodium.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/GameEngine.h"
#include "server/Rules.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The counts and times keep their defaults unless a flag sets them; port and pid start at 0, which
// main refuses.
struct Options {
    int port = 0;
    int pid = 0;
    int readers = 200;
    int writers = 20;
    double seconds = 10;
    long runs = 200;
    std::string resources = ZELVOR_DEFAULT_RESOURCES;
};

// `field` carries its colon, so the prefix test finds that one line; atol then skips the blanks
// and stops before the unit. A process that is gone or a field not listed gives −1.
long memoryKiB(int pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

// Gives −1 when there is no answer, a status other than 200, or an answer without the field. main
// takes the difference of two of these counts.
long queued(httplib::Client& client) {
    const auto r = client.Get("/v1/health");
    if (!r || r->status != 200)
        return -1;
    return json::parse(r->body, nullptr, false).value("queued", -1L);
}

// Processor seconds the server's replay thread has used so far.
double replayCpuSeconds(int pid) {
    namespace fs = std::filesystem;
    // With the error code, opening the directory of a process that is gone gives an empty loop and
    // a total of 0 instead of an exception.
    std::error_code ec;
    double total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "zelvor-replay")
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The second field is the thread's name in brackets, which may itself hold spaces or
        // brackets. Cutting after the last ')' and its space makes the first word read field 3.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        long utime = 0, stime = 0;
        // Fields are counted from 1 as in proc's own numbering: 14 is user time and 15 system
        // time.
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14)
                utime = std::atol(f.c_str());
            if (i == 15)
                stime = std::atol(f.c_str());
        }
        // Both times are in clock ticks: at 100 ticks a second, 150 + 50 ticks add 2.0 s.
        total += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// Picks by rank without a full sort, reordering `v` in place, so no other thread may still be
// adding to it. For 10 values p = 0.5 gives index 5, the sixth smallest; p = 1 would give 10 and
// is held at 9. The order an earlier call left does not change the result.
double percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    const size_t at =
        std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(at), v.end());
    return v[at];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Flags are read in pairs, so a last flag without a value is ignored. The clamps keep the load
    // bounded whatever is asked.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--port")
            o.port = std::atoi(value.c_str());
        else if (flag == "--pid")
            o.pid = std::atoi(value.c_str());
        else if (flag == "--readers")
            o.readers = std::clamp(std::atoi(value.c_str()), 1, 1000);
        else if (flag == "--writers")
            o.writers = std::clamp(std::atoi(value.c_str()), 1, 100);
        else if (flag == "--seconds")
            o.seconds = std::clamp(std::atof(value.c_str()), 1.0, 300.0);
        else if (flag == "--runs")
            o.runs = std::clamp(std::atol(value.c_str()), 1L, 100000L);
        else if (flag == "--resources")
            o.resources = value;
        else {
            std::fprintf(stderr, "zelvor_server_load: unknown flag '%s'\n", flag.c_str());
            // Exit code 2 is for a wrong command line, 1 for a failure later on.
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so such a port or pid ends here too.
    if (o.port <= 0 || o.pid <= 0) {
        std::fprintf(stderr, "zelvor_server_load: --port and --pid are needed\n");
        return 2;
    }
    if (sodium_init() < 0)
        return 1;

    // A twenty-minute run of the autopilot on the shipped blocks, as a record.
    const std::string libraryPath = o.resources + "/plists/zelvor_levelDict.plist";
    zelvor::host::LibraryIdentity identity;
    std::string error;
    if (!zelvor::host::identifyLibrary(libraryPath, identity, error)) {
        std::fprintf(stderr, "zelvor_server_load: %s\n", error.c_str());
        return 1;
    }
    // Declared outside the block so that it outlives the engine, which is destroyed before the
    // load starts and takes no memory or time from it. The writers only read it.
    std::string record;
    {
        std::ifstream in(libraryPath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        zelvor::server::GameEngine engine(o.resources, bytes);
        // 72000 frames are twenty minutes at 60 a second.
        record = engine.recordAutopilot(7, 72000, identity);
        // The same replay the server makes, alone, for the cost of one.
        const auto t0 = Clock::now();
        // The time printed covers parsing the record as well as replaying it.
        const zelvor::server::ReplayOutcome alone =
            engine.replay(zelvor::host::parseRecordedRun(record));
        std::printf("one replay alone: %ld frames, score %d, %.0f ms\n", alone.frames, alone.score,
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (record.empty()) {
        std::fprintf(stderr, "zelvor_server_load: the autopilot's run could not be made\n");
        return 1;
    }

    // Used by the main thread alone: to register the players, then for the queue counts before and
    // after the load.
    httplib::Client admin("127.0.0.1", o.port);
    admin.set_read_timeout(30, 0);
    std::vector<std::string> tokens;
    for (int w = 0; w < o.writers; ++w) {
        const auto r = admin.Post("/v1/players", json{{"name", "Load " + std::to_string(w)}}.dump(),
                                  "application/json");
        if (!r || r->status != 201) {
            // A code of 0 means that no answer came at all.
            std::fprintf(stderr, "zelvor_server_load: cannot register a player (%d)\n",
                         r ? r->status : 0);
            return 1;
        }
        // Writer w later sends tokens[w], so the order of registration matters.
        tokens.push_back(json::parse(r->body)["token"]);
    }
    // Both baselines are taken after the players are registered and before any thread starts, so
    // that the differences cover the load alone.
    const long queuedBefore = queued(admin);
    const double cpuBefore = replayCpuSeconds(o.pid);

    std::atomic<bool> running{true};
    // The threads share these counters without a lock; nextRun hands each run's number to one
    // writer.
    std::atomic<long> nextRun{0}, submitted{0}, refused{0}, readErrors{0};
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (int r = 0; r < o.readers; ++r) {
        // `r` is copied because the loop goes on changing it; the rest is taken by reference and
        // lives in main until the threads are joined.
        threads.emplace_back([&, r] {
            httplib::Client client("127.0.0.1", o.port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10, 0);
            std::vector<double> mine;
            const std::string paths[] = {"/v1/boards/all?limit=20",
                                         "/v1/boards/all?limit=20&offset=5", "/v1/daily"};
            // Starting at the reader's own number spreads the first requests over the three paths:
            // reader 4 begins with paths[1].
            for (long i = r; running; ++i) {
                const auto t0 = Clock::now();
                const auto res = client.Get(paths[i % 3].c_str());
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                // Failed reads are counted but leave no latency, so a timeout does not show in the
                // percentiles.
                if (!res || res->status != 200)
                    ++readErrors;
                else
                    mine.push_back(ms);
            }
            // Each reader merges once, at its end, so that waiting for the lock is never part of a
            // measured read.
            std::lock_guard<std::mutex> lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (int w = 0; w < o.writers; ++w) {
        threads.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", o.port);
            client.set_read_timeout(30, 0);
            httplib::Headers auth = {{"Authorization", "Bearer " + tokens[size_t(w)]}};
            // `running` is tested first, so no number is taken after the stop. Two runs a second
            // from each of 20 writers are at most 40 a second, so 200 runs take at least 4.5 s to
            // send.
            for (long i; running && (i = nextRun.fetch_add(1)) < o.runs;) {
                // A comment line with the run's number goes in after the record's first line,
                // which makes each body differ while the rest of the run stays the same.
                const size_t line = record.find('\n') + 1;
                const std::string body = record.substr(0, line) + "# copy: " + std::to_string(i) +
                                         "\n" + record.substr(line);
                const auto res = client.Post("/v1/runs", auth, body, "text/plain");
                // 202 means the run was accepted. Any other status, or no answer, counts as
                // refused, and that number is not tried again.
                if (res && res->status == 202)
                    ++submitted;
                else
                    ++refused;
                // A player's pace: a run every half second at most.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(o.seconds * 1000)));
    running = false;
    // Queue, processor time and clock are read before the joins; waiting for requests still in
    // flight, up to their timeouts, would stretch the elapsed time.
    const long queuedAfter = queued(admin);
    const double cpu = replayCpuSeconds(o.pid) - cpuBefore;
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // The latencies and counters are final only after this, and the threads hold references to
    // main's locals.
    for (std::thread& t : threads)
        t.join();

    // What was waiting plus what was added, less what still waits: 0 + 200 − 150 gives 50
    // verified. This holds while nobody else submits runs to the server.
    const long verified = queuedBefore + submitted - queuedAfter;
    std::printf(
        "board reads: %zu in %.1f s = %.0f a second from %d clients; p50 %.2f ms, "
        "p99 %.2f ms; %ld failed\n",
        latencies.size(), elapsed, static_cast<double>(latencies.size()) / elapsed, o.readers,
        percentile(latencies, 0.5), percentile(latencies, 0.99), readErrors.load());
    // Runs a core-second uses the replay thread's own processor time, so the readers' share of the
    // machine does not lower it; with no time measured it prints 0.
    std::printf(
        "runs: %ld submitted by %d clients (%ld refused), %ld twenty-minute runs "
        "verified in %.1f s = %.2f a second; the replay thread had %.2f s of a core: "
        "%.1f runs a core-second\n",
        submitted.load(), o.writers, refused.load(), verified, elapsed,
        static_cast<double>(verified) / elapsed, cpu,
        cpu > 0 ? static_cast<double>(verified) / cpu : 0.0);
    // VmHWM is the peak since the process began, so it includes the server's start and not just
    // the load.
    std::printf("server memory: peak RSS %.1f MiB, now %.1f MiB\n",
                static_cast<double>(memoryKiB(o.pid, "VmHWM:")) / 1024,
                static_cast<double>(memoryKiB(o.pid, "VmRSS:")) / 1024);
    return 0;
}
