/*
 * Queues whole-file saves under one mutex and has one background thread write them, oldest first.
 * write() fills waiting_ and wakes run(), which takes one save at a time and lets go of the lock
 * during the disk work, so more can be queued meanwhile. Failures collect in failures_ until
 * takeFailures() empties it.
 */
#include "engine/data/SaveWriter.h"

#include <algorithm>
#include <utility>

namespace engine {

SaveWriter::~SaveWriter() {
    stopThread();
}

void SaveWriter::stopThread() {
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The thread writes what waits before it ends.
    if (thread_.joinable())
        thread_.join();
    // Clearing the flag lets a thread started by a later write() wait for work again instead of
    // ending once its queue is empty.
    std::unique_lock lock(mutex_);
    stop_ = false;
}

void SaveWriter::write(const std::string& path, std::string bytes) {
#ifdef __EMSCRIPTEN__
    // One thread only: the save is written now.
    WriteFailure why = WriteFailure::None;
    if (!writeFileAtomically(path, bytes, &why))
        failures_.push_back(why);
#else
    {
        std::unique_lock lock(mutex_);
        // A save being written has already left waiting_, so a newer one of the same path is
        // queued behind it.
        auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&path](const Save& s) { return s.path == path; });
        if (same != waiting_.end())
            same->bytes = std::move(bytes);
        else
            waiting_.push_back({path, std::move(bytes)});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
#endif
}

void SaveWriter::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

std::vector<WriteFailure> SaveWriter::takeFailures() {
    std::unique_lock lock(mutex_);
    return std::exchange(failures_, {});
}

void SaveWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        // Stopping still writes what waits: the game's last saves.
        if (waiting_.empty())
            return;
        Save save = std::move(waiting_.front());
        waiting_.pop_front();
        // Set before the lock is let go: the queue may be empty now, and drain() would return
        // during the last write.
        writing_ = true;
        lock.unlock();
        WriteFailure why = WriteFailure::None;
        const bool ok = writeFileAtomically(save.path, save.bytes, &why);
        lock.lock();
        writing_ = false;
        if (!ok)
            failures_.push_back(why);
        if (waiting_.empty())
            idle_.notify_all();
    }
}

}  // namespace engine
