#pragma once
// Saves written off the game thread, so that a frame never waits on the disk.
//
// Each save is handed over at once and written atomically
// (writeFileAtomically) by a thread of the writer's own, in the order handed
// over; a newer save of a file replaces one of the same file not yet begun,
// so a burst of saves costs the disk one or two writes and the newest always
// lands. drain() waits until everything handed over is on disk; the
// destructor drains too. Without threads (the web build) each save is written
// where it is handed over.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/data/AtomicFile.h"

namespace engine {

class SaveWriter {
  public:
    SaveWriter() = default;
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Hands `bytes` over to replace the file at `path`.
    void write(const std::string& path, std::string bytes);
    // Returns once every save handed over so far is written (or failed).
    void drain();
    // The saves that failed since the last call, oldest first, with why.
    std::vector<WriteFailure> takeFailures();
    // drain(), then ends the writer thread; the next save starts it again.
    // Call it before fork(): a copy of the process has no writer thread and
    // would wait for ever on one, or on a lock the thread held at the fork.
    void stopThread();

  private:
    struct Save {
        std::string path, bytes;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;  // a save waits, or the writer should stop
    std::condition_variable idle_;  // nothing waits and nothing is being written
    std::deque<Save> waiting_;
    bool writing_ = false;
    bool stop_ = false;
    std::vector<WriteFailure> failures_;
    std::thread thread_;  // started by the first save
};

}  // namespace engine
