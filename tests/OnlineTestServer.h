/*
 * Answers HTTP requests from memory on a thread of its own, so a test can drive the real client
 * code and then look at what arrived. The constructor registers the routes and returns once the
 * server is listening. Each handler first calls fault(), which counts the request and may answer
 * it, and then works on the players, tokens and runs under mutex_. A player signs up for a token,
 * posts runs with it, and the boards are computed from the stored runs on each request. Nothing is
 * stored beyond the object's life.
 */
#pragma once
// A small server of the online contract on 127.0.0.1 (a free port), for the
// game's side of the tests: players, runs (taken as their header's score,
// "verified" at once), the two boards and the day's climb, and a fault to
// play on every request (down, 500, 429, slow, truncated or hostile JSON, a
// huge body).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvor::testing {

class OnlineTestServer {
  public:
    enum class Fault { None, Error500, TooMany, Slow, Truncated, Hostile, Huge };

    // `record` keeps the posted body unchanged, so it can be served back and compared to spot a
    // repeat. An empty `date` means the run belongs to no daily board.
    struct Run {
        std::string id, player, record, date;
        long long score = 0;
    };

    OnlineTestServer() {
        using httplib::Request;
        using httplib::Response;
        // fault() locks mutex_ itself and the mutex is not recursive, so this handler, like the
        // others, must call it before taking the lock.
        server_.Post("/v1/players", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            std::lock_guard lock(mutex_);
            // The name is cut out by text search, without a JSON parser: the marker is 8
            // characters long, so in {"name":"Ann"} it starts at 1, the value at 9 and the closing
            // quote is at 12, giving 12 - 1 - 8 = 3 characters. The client must therefore send no
            // space after the colon, and an escaped quote would end the name early.
            const size_t at = q.body.find("\"name\":\"");
            if (at == std::string::npos) {
                error(r, 400, "a name, please");
                return;
            }
            const std::string name = q.body.substr(at + 8, q.body.find('"', at + 8) - at - 8);
            // Players are never erased, so the size plus one is a free id; the first is p1.
            // listRun() numbers its players from the same map.
            const std::string id = "p" + std::to_string(players_.size() + 1);
            players_[id] = name;
            tokens_["tok-" + id + "-0123456789abcdef"] = id;
            r.status = 201;
            r.set_content(
                "{\"player\":\"" + id + "\",\"token\":\"tok-" + id + "-0123456789abcdef\"}",
                "application/json");
        });
        server_.Post("/v1/runs", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            std::lock_guard lock(mutex_);
            const std::string player = playerOf(q);
            if (player.empty()) {
                error(r, 401, "who are you?");
                return;
            }
            // Only the presence of the marker is checked, not what follows it, and only when a
            // test has turned requireSimulation on.
            if (q.body.find("# simulation:") == std::string::npos && requireSimulation) {
                error(r, 409, "not this server's simulation");
                return;
            }
            // Posting the same body again as the same player returns the first run's id and adds
            // nothing, so a client may safely retry after a lost answer. The same body from
            // another player is a new run.
            for (const Run& run : runs_) {
                if (run.player == player && run.record == q.body) {
                    r.status = 202;
                    r.set_content("{\"run\":\"" + run.id + "\",\"status\":\"queued\"}",
                                  "application/json");
                    return;
                }
            }
            Run run;
            run.id = "r" + std::to_string(runs_.size() + 1);
            run.player = player;
            run.record = q.body;
            // Takes the number after the first "score " in the body, 6 characters on: "score 120"
            // gives 120. Parsing stops at the first character that is not a digit, and a body
            // without the word scores 0.
            const size_t s = q.body.find("score ");
            run.score = s == std::string::npos ? 0 : std::atoll(q.body.c_str() + s + 6);
            // A run gets a date only if its seed is a key of dailySeeds. With 7 mapped to
            // 2027-01-04, a body holding "# seed: 7" counts on that day's board as well as on the
            // overall one.
            const size_t seed = q.body.find("# seed: ");
            if (seed != std::string::npos) {
                const unsigned long long value =
                    std::strtoull(q.body.c_str() + seed + 8, nullptr, 10);
                if (dailySeeds.count(value))
                    run.date = dailySeeds.at(value);
            }
            runs_.push_back(run);
            // Counts stored runs only; repeats, refusals and faulted requests return before this
            // line.
            ++posts;
            r.status = 202;
            r.set_content("{\"run\":\"" + run.id + "\",\"status\":\"queued\"}", "application/json");
        });
        // The pattern has to match the whole path, so a request ending in /record falls to the
        // next route and not to this one. Each stored run is reported as verified on the first
        // question, with the score read when it was posted.
        server_.Get(R"(/v1/runs/([a-z0-9]+))", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            std::lock_guard lock(mutex_);
            for (const Run& run : runs_) {
                if (run.id == q.matches[1]) {
                    r.set_content(
                        "{\"status\":\"verified\",\"score\":" + std::to_string(run.score) +
                            ",\"height\":0,\"diamonds\":0," + "\"board\":\"all\",\"reason\":null}",
                        "application/json");
                    return;
                }
            }
            error(r, 404, "no such run");
        });
        server_.Get(R"(/v1/runs/([a-z0-9]+)/record)", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            std::lock_guard lock(mutex_);
            for (const Run& run : runs_) {
                if (run.id == q.matches[1]) {
                    r.set_content(run.record, "text/plain");
                    return;
                }
            }
            error(r, 404, "no such run");
        });
        // board() takes mutex_ itself, so this handler must not hold it; the empty date selects
        // runs of every day.
        server_.Get("/v1/boards/all", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            board(q, r, "");
        });
        // The pattern checks only the shape of the date. A day without runs gets a normal answer
        // with total 0 and no entries.
        server_.Get(R"(/v1/boards/daily/(\d{4}-\d{2}-\d{2}))",
                    [this](const Request& q, Response& r) {
                        if (fault(q, r))
                            return;
                        board(q, r, q.matches[1]);
                    });
        // Sends the two public fields as they are. The seed does not enter dailySeeds by itself,
        // so a test that wants runs on the daily board must fill that map too.
        server_.Get("/v1/daily", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            r.set_content("{\"date\":\"" + dailyDate + "\",\"seed\":" + std::to_string(dailySeed) +
                              ",\"library\":\"zelvor_levelDict.plist\"}",
                          "application/json");
        });
        // Shared blocks: a list of those set, and `blockFile` for any code.
        server_.Post("/v1/blocks", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            error(r, 422, "not climbable: this test server proves nothing");
        });
        server_.Get("/v1/blocks", [this](const Request& q, Response& r) {
            if (fault(q, r))
                return;
            std::lock_guard lock(mutex_);
            r.set_content(blockList, "application/json");
        });
        // The code is matched for its shape only; whichever one is asked for, the answer is
        // blockFile.
        server_.Get(R"(/v1/blocks/([0-9A-Z]{4}-[0-9A-Z]{4}))",
                    [this](const Request& q, Response& r) {
                        if (fault(q, r))
                            return;
                        std::lock_guard lock(mutex_);
                        r.set_content(blockFile, "application/x-plist");
                    });
        server_.Post(R"(/v1/blocks/([0-9A-Z]{4}-[0-9A-Z]{4})/vote)",
                     [this](const Request& q, Response& r) {
                         if (fault(q, r))
                             return;
                         error(r, 404, "no such block");
                     });
        // One request per connection: a game still holding one open when
        // the server ends does not keep its thread waiting.
        server_.set_keep_alive_max_count(1);
        // The port is bound before the thread starts, so port_ is set once and url() is valid as
        // soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only ends a loop that has started.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // released_ is set under the mutex so that a handler about to wait cannot miss it. Slow
    // answers have to be let go before the thread is joined, or the join could last as long as
    // slowFor.
    ~OnlineTestServer() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // The fault, on every request or only on those whose path starts with `only`.
    void setFault(Fault f, const std::string& only = {}) {
        // The path prefix and the fault are set under one lock. An empty prefix applies the fault
        // to every route.
        std::lock_guard lock(mutex_);
        faultOnly_ = only;
        fault_ = f;
    }
    // A slow answer waits this long (or until the server ends).
    std::chrono::milliseconds slowFor{10000};

    // Lists `record` as the run of a new player `name` scoring `score`, as
    // if that player had sent it; its run id.
    std::string listRun(const std::string& name, const std::string& record, long long score) {
        // The player gets no token, so no request can post as them. The run has no date and
        // appears on the overall board only, and `posts` does not count it. Each call makes a new
        // player, even for a name already used.
        std::lock_guard lock(mutex_);
        const std::string id = "p" + std::to_string(players_.size() + 1);
        players_[id] = name;
        Run run;
        run.id = "r" + std::to_string(runs_.size() + 1);
        run.player = id;
        run.record = record;
        run.score = score;
        runs_.push_back(run);
        return run.id;
    }

    // Returns a copy made under the lock, so a test can go through it while requests keep adding
    // runs.
    std::vector<Run> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    size_t playerCount() const {
        std::lock_guard lock(mutex_);
        return players_.size();
    }
    std::atomic<int> posts{0};
    // Counts every request that reaches a handler, including those answered with a fault or
    // refused, so it can be compared with `posts` to see retries.
    std::atomic<int> requests{0};
    bool requireSimulation = false;
    std::string dailyDate = "2027-01-04";
    unsigned long long dailySeed = 1;
    std::map<unsigned long long, std::string> dailySeeds;  // seed -> date, for the daily board
    // What GET /v1/blocks and GET /v1/blocks/CODE answer (set before the game asks).
    std::string blockList = "{\"total\":0,\"blocks\":[]}";
    std::string blockFile;

  private:
    // The text is put into the JSON without escaping, so it must contain no quotes or backslashes.
    // It takes no lock and may be called with mutex_ held or not.
    void error(httplib::Response& r, int status, const std::string& text) {
        r.status = status;
        r.set_content("{\"error\":\"" + text + "\"}", "application/json");
    }

    // Plays the fault; true when the request ends there.
    bool fault(const httplib::Request& q, httplib::Response& r) {
        ++requests;
        {
            std::lock_guard lock(mutex_);
            // rfind with position 0 tests for a prefix: with /v1/runs set, /v1/runs/r1 gets the
            // fault and /v1/daily is served normally. The lock ends with this block because the
            // slow case below takes it again.
            if (!faultOnly_.empty() && q.path.rfind(faultOnly_, 0) != 0)
                return false;
        }
        switch (fault_.load()) {
            case Fault::None:
                return false;
            case Fault::Error500:
                error(r, 500, "something broke");
                return true;
            case Fault::TooMany:
                r.set_header("Retry-After", "2");
                error(r, 429, "slow down");
                return true;
            case Fault::Slow: {
                // Waiting gives up mutex_, so other requests are served meanwhile. The wait ends
                // after slowFor or when the destructor sets released_, and the answer is a 503
                // either way.
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, slowFor, [this] { return released_; });
                error(r, 503, "late");
                return true;
            }
            case Fault::Truncated:
                // A success status with a body cut in the middle of a key, so the client gets past
                // the status check and has to cope with the parse failing.
                r.status = 202;
                r.set_content("{\"run\":\"r1\",\"sta", "application/json");
                return true;
            case Fault::Hostile:
                r.status = 202;
                // Opens 100000 arrays and closes none, which tests how a JSON parser copes with
                // deep nesting.
                r.set_content("{\"run\":" + std::string(100000, '[') + "}", "application/json");
                return true;
            case Fault::Huge:
                r.status = 200;
                // 50 << 20 is 52,428,800 bytes, built in memory for each such request.
                r.set_content(std::string(50u << 20, 'x'), "application/json");
                return true;
        }
        return false;
    }

    // The caller must hold mutex_, since the token map is read here. A missing header, another
    // scheme and an unknown token all give an empty string; the 7 skipped characters are "Bearer "
    // with its space.
    std::string playerOf(const httplib::Request& q) {
        const std::string auth = q.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) != 0)
            return {};
        const auto it = tokens_.find(auth.substr(7));
        return it == tokens_.end() ? std::string() : it->second;
    }

    void board(const httplib::Request& q, httplib::Response& r, const std::string& date) {
        std::lock_guard lock(mutex_);
        // Keeps one run per player. A new map entry has an empty id, which lets the first run in
        // even when its score is 0 or negative; after that only a higher score replaces it, so of
        // two equal runs the earlier stays.
        std::map<std::string, Run> best;
        for (const Run& run : runs_) {
            if (!date.empty() && run.date != date)
                continue;
            auto& b = best[run.player];
            if (b.id.empty() || run.score > b.score)
                b = run;
        }
        std::vector<Run> order;
        for (auto& [player, run] : best)
            order.push_back(run);
        // Equal scores keep the map's order, which is by player id as text, so p10 comes before
        // p2. Ranks are plain positions, and tied players get different ones.
        std::stable_sort(order.begin(), order.end(),
                         [](const Run& a, const Run& b) { return a.score > b.score; });
        size_t offset = q.has_param("offset") ? std::stoul(q.get_param_value("offset")) : 0;
        size_t limit = q.has_param("limit") ? std::stoul(q.get_param_value("limit")) : 100;
        // Shows five entries with the player in the middle where possible: index 7 gives offset 5
        // and ranks 6 to 10, with the player at rank 8. Near the top the window starts at rank 1,
        // and near the end it is shorter. For a player without a run on this board the requested
        // offset stays, but the limit is still 5.
        if (q.has_param("around")) {
            const std::string who = q.get_param_value("around");
            for (size_t i = 0; i < order.size(); ++i) {
                if (order[i].player == who)
                    offset = i > 2 ? i - 2 : 0;
            }
            limit = 5;
        }
        std::string entries;
        // The rank comes from the place in the whole order, not in the page, so a page with offset
        // 5 begins at rank 6. An offset past the end gives an empty list while the total still
        // counts all ranked players.
        for (size_t i = offset; i < order.size() && i < offset + limit; ++i) {
            const Run& run = order[i];
            entries += std::string(entries.empty() ? "" : ",") +
                       "{\"rank\":" + std::to_string(i + 1) + ",\"player\":\"" + run.player +
                       "\",\"name\":\"" + players_[run.player] +
                       "\",\"score\":" + std::to_string(run.score) + ",\"run\":\"" + run.id +
                       "\",\"at\":\"2027-01-04T12:00:00Z\"}";
        }
        r.set_content("{\"board\":\"" + (date.empty() ? std::string("all") : date) +
                          "\",\"total\":" + std::to_string(order.size()) + ",\"entries\":[" +
                          entries + "]}",
                      "application/json");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Atomic because fault() reads it after letting go of mutex_.
    std::atomic<Fault> fault_{Fault::None};
    std::string faultOnly_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::map<std::string, std::string> players_;  // id -> name
    std::map<std::string, std::string> tokens_;   // token -> id
    std::vector<Run> runs_;
};

}  // namespace zelvor::testing
