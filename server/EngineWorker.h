#pragma once
// The thread that owns the process's game engine: it checks shared blocks
// for the HTTP handlers (first), and in between replays queued runs from the
// store, one at a time, until it is stopped.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/BestRun.h"
#include "server/GameEngine.h"
#include "server/Store.h"

namespace zelvor::server {

// What the server holds: the rules' version and the block library's bytes.
struct HeldGame {
    std::string resources;
    std::string libraryBytes;
    host::LibraryIdentity library;
};

// Why a record cannot be replayed here: empty when it can. `conflict` is
// set for a record of another version or library (the answer is 409).
std::string checkRecord(const host::RecordedRunResult& record, const HeldGame& held,
                        bool* conflict);

// The verdict of replaying one record's text.
RunVerdict verdictOf(GameEngine& engine, const std::string& text, const HeldGame& held);

class EngineWorker {
  public:
    // With `replays`, it replays the store's queued runs.
    EngineWorker(HeldGame held, Store& store, bool replays);
    ~EngineWorker();
    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

    // Boots the engine on the thread; false with one line if it cannot run.
    bool start(std::string& error);
    void stop();

    // The validator's verdict, or nullopt when the engine did not get to it
    // in time.
    std::optional<BlockVerdict> checkBlock(const std::string& library,
                                           std::chrono::milliseconds timeout);
    // Replays one record's text on the engine's thread (for the tests).
    std::optional<RunVerdict> replay(const std::string& record, std::chrono::milliseconds timeout);
    // A run was queued: look now rather than at the next poll.
    void wake();
    long replayed() const { return replayed_.load(); }

  private:
    void loop();
    struct Job {
        std::string library;
        std::promise<BlockVerdict> verdict;
    };
    struct ReplayJob {
        std::string record;
        std::promise<RunVerdict> verdict;
    };
    std::deque<std::shared_ptr<ReplayJob>> replayJobs_;
    HeldGame held_;
    Store& store_;
    bool replays_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool stopping_ = false;
    bool woken_ = false;
    std::atomic<long> replayed_{0};
    std::promise<std::string> booted_;
};

}  // namespace zelvor::server
