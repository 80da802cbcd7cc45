/*
 * Runs the game engine on a thread of its own and feeds it from two in-memory queues and the
 * store. Other threads queue a job holding a promise, signal the condition variable and wait a
 * limited time for the answer. Each pass of the loop takes one piece of work: a block check first,
 * then a directly requested replay, then a queued run from the store. A record is compared with
 * the held game before it is replayed. start() returns once the engine has booted or failed.
 */
#include "server/EngineWorker.h"

#include <pthread.h>

#include <cstdio>

#include "game/Simulation.h"
#include "server/Rules.h"

namespace zelvor::server {

// The checks run in order and the first failure gives the reason. Only a version or library
// mismatch sets `conflict`; an unreadable or overlong record leaves it false. A run of exactly
// kMaxReplayFrames frames still passes.
std::string checkRecord(const host::RecordedRunResult& record, const HeldGame& held,
                        bool* conflict) {
    *conflict = false;
    if (!record.ok())
        return "not a run record: " + record.error;
    const host::RecordedRun& run = record.run;
    if (run.simulation != kSimulationVersion) {
        *conflict = true;
        return run.simulation == 0
                   ? "the record names no simulation version; this server plays version " +
                         std::to_string(kSimulationVersion)
                   : "the run was played by the game's rules of version " +
                         std::to_string(run.simulation) + "; this server plays version " +
                         std::to_string(kSimulationVersion);
    }
    if (!run.library.sameBytes(held.library)) {
        *conflict = true;
        return "the run was played on the block library " + host::describeLibrary(run.library) +
               "; this server holds " + host::describeLibrary(held.library);
    }
    if (run.frames > kMaxReplayFrames)
        return "the run is " + std::to_string(run.frames) + " frames long; replays stop at " +
               std::to_string(kMaxReplayFrames);
    return {};
}

RunVerdict verdictOf(GameEngine& engine, const std::string& text, const HeldGame& held) {
    RunVerdict verdict;
    const host::RecordedRunResult record = host::parseRecordedRun(text);
    bool conflict = false;
    if (std::string why = checkRecord(record, held, &conflict); !why.empty()) {
        verdict.reason = "the replay could not run: " + why;
        return verdict;
    }
    const ReplayOutcome outcome = engine.replay(record);
    if (!outcome.ran) {
        verdict.reason = "the replay could not run: " + outcome.reason;
        return verdict;
    }
    verdict.score = outcome.score;
    verdict.height = outcome.height;
    verdict.diamonds = outcome.diamonds;
    // A replay that ran but scored 0 stays unverified, yet keeps the height and diamonds it
    // reached.
    verdict.verified = outcome.score > 0;
    if (!verdict.verified)
        verdict.reason = "the replay reached no score";
    return verdict;
}

EngineWorker::EngineWorker(HeldGame held, Store& store, bool replays)
    : held_(std::move(held)), store_(store), replays_(replays) {}

// Joins the thread while the members it uses still exist; destroying a joinable std::thread would
// end the process.
EngineWorker::~EngineWorker() {
    stop();
}

bool EngineWorker::start(std::string& error) {
    // The future must be taken before the thread can set the promise, and a promise gives it out
    // only once, so start() can be called once per worker.
    std::future<std::string> booted = booted_.get_future();
    thread_ = std::thread([this] { loop(); });
    error = booted.get();
    return error.empty();
}

void EngineWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the loop cannot miss it between testing its wait condition
        // and going to sleep. Work already under way finishes before the join returns.
        stopping_ = true;
    }
    wakeUp_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void EngineWorker::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Remembered in a flag because the loop may be busy: a notify alone would be lost, while
        // the flag makes its next wait return at once.
        woken_ = true;
    }
    wakeUp_.notify_all();
}

std::optional<BlockVerdict> EngineWorker::checkBlock(const std::string& library,
                                                     std::chrono::milliseconds timeout) {
    // Shared with the loop, so a caller that times out can leave while the job stays queued and
    // its promise can still be set.
    auto job = std::make_shared<Job>();
    job->library = library;
    std::future<BlockVerdict> verdict = job->verdict.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested under the same lock as the push: a job is either refused here or is in the queue
        // when the loop empties it at the end.
        if (stopping_)
            return std::nullopt;
        jobs_.push_back(job);
    }
    wakeUp_.notify_all();
    if (verdict.wait_for(timeout) != std::future_status::ready)
        return std::nullopt;
    return verdict.get();
}

std::optional<RunVerdict> EngineWorker::replay(const std::string& record,
                                               std::chrono::milliseconds timeout) {
    auto job = std::make_shared<ReplayJob>();
    job->record = record;
    std::future<RunVerdict> verdict = job->verdict.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return std::nullopt;
        replayJobs_.push_back(job);
    }
    wakeUp_.notify_all();
    if (verdict.wait_for(timeout) != std::future_status::ready)
        return std::nullopt;
    return verdict.get();
}

void EngineWorker::loop() {
    // Named, so that the replays' share of the processor can be told apart.
    pthread_setname_np(pthread_self(), "zelvor-replay");
    std::unique_ptr<GameEngine> engine =
        std::make_unique<GameEngine>(held_.resources, held_.libraryBytes);
    booted_.set_value(engine->error());
    if (!engine->error().empty())
        return;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            if (!jobs_.empty()) {
                job = jobs_.front();
                jobs_.pop_front();
            }
        }
        if (job) {
            job->verdict.set_value(engine->checkBlock(
                job->library,
                [this](const std::string& code) { return store_.block(code).has_value(); }));
            // Starting over after each job lets a newly arrived block check go ahead of waiting
            // replays.
            continue;
        }
        std::shared_ptr<ReplayJob> replayJob;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!replayJobs_.empty()) {
                replayJob = replayJobs_.front();
                replayJobs_.pop_front();
            }
        }
        if (replayJob) {
            replayJob->verdict.set_value(verdictOf(*engine, replayJob->record, held_));
            continue;
        }
        bool replayed = false;
        if (replays_) {
            try {
                // If this throws, `replayed` stays false and the loop goes on to the wait below,
                // so a failing store is not retried in a tight loop.
                replayed = store_.replayNext(
                    [&](const std::string& text) { return verdictOf(*engine, text, held_); });
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zelvor_server: replaying: %s\n", e.what());
            }
        }
        if (replayed) {
            ++replayed_;
            continue;
        }
        // Nothing to do: wait for a job, a new run, or the next look at the
        // queue (runs another process took in).
        std::unique_lock<std::mutex> lock(mutex_);
        wakeUp_.wait_for(lock, std::chrono::milliseconds(200), [this] {
            return stopping_ || woken_ || !jobs_.empty() || !replayJobs_.empty();
        });
        woken_ = false;
    }
    // Block checks still waiting hear that none will come.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& left : jobs_) {
        BlockVerdict none;
        none.reason = "the server is stopping";
        left->verdict.set_value(none);
    }
    jobs_.clear();
    for (auto& left : replayJobs_) {
        RunVerdict none;
        none.reason = "the server is stopping";
        left->verdict.set_value(none);
    }
    replayJobs_.clear();
}

}  // namespace zelvor::server
