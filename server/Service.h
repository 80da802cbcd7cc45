#pragma once
// The HTTP side: every endpoint under /v1, its limits and its answers, over
// cpp-httplib. Handlers keep no state of their own beyond the rate limits, so
// any number of these processes can serve one PostgreSQL database.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/EngineWorker.h"
#include "server/Store.h"
#include "server/WebFiles.h"

namespace httplib {
class Server;
}

namespace zelvor::server {

struct ServiceOptions {
    long queueLimit = 10000;     // queued runs past which a submission gets 503
    int writesPerPlayer = 30;    // writes a player may make a minute
    int writesPerAddress = 120;  // writes an address may make a minute
    int threads = 128;           // connections served at once
    int readTimeoutSeconds = 5;  // the longest wait for the next bytes of a request
    int requestSeconds = 10;     // the longest a request's body may take to arrive
    int blockCheckSeconds = 30;  // the longest a block check may wait for the engine
    // The web build's folder, served outside /v1 when open (--web).
    WebFolder web;
};

// Writes in a minute, per key: a bucket that fills at `perMinute` a minute.
class RateLimiter {
  public:
    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}
    // True when the key may write now; else the seconds until it may.
    bool allow(const std::string& key, int* retryAfter);

  private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at;
    };
    int perMinute_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

// Board pages as answered, for a moment: a crowd reading the same first
// page is answered from memory. A page is fresh while no run was verified by
// this process since it was made and it is younger than `ttl` (what another
// process verified shows within that time).
class BoardCache {
  public:
    explicit BoardCache(std::chrono::milliseconds ttl) : ttl_(ttl) {}
    std::optional<std::string> find(const std::string& key, long verified);
    void keep(const std::string& key, long verified, std::string body);

  private:
    struct Page {
        std::string body;
        long verified = 0;
        std::chrono::steady_clock::time_point made;
    };
    std::chrono::milliseconds ttl_;
    std::mutex mutex_;
    std::map<std::string, Page> pages_;
};

class Service {
  public:
    Service(Store& store, EngineWorker& engine, const HeldGame& held, ServiceOptions options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds `host`:`port` (0: any free port); the port bound, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop().
    void serve();
    void stop();

  private:
    void routes();
    Store& store_;
    EngineWorker& engine_;
    const HeldGame& held_;
    ServiceOptions options_;
    RateLimiter perPlayer_, perAddress_;
    BoardCache boards_{std::chrono::milliseconds(250)};
    std::unique_ptr<httplib::Server> http_;
    int listening_ = -1;  // the listening socket, once bound
};

}  // namespace zelvor::server
