#pragma once
// The stored-settings store: typed values by key, kept in one property-list
// file in the writable folder. flush() hands the store to a writer off the
// game thread, which replaces the file atomically within moments; the frame
// never waits for the disk. A damaged file is moved aside and the store
// starts with defaults.

#include <functional>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/SaveWriter.h"
#include "engine/data/Value.h"

namespace engine {

class UserDefault {
  public:
    static constexpr const char* kFileName = "UserDefault.xml";

    // Loads <writableFolder>/UserDefault.xml (or starts empty). A file that is
    // damaged, too large or not a regular file is moved aside, unless the
    // store is read-only (the folder is not ours to write, `readOnlyWhy`
    // says why): then it is left alone and the values start at their defaults.
    explicit UserDefault(const std::string& writableFolder, bool readOnly = false,
                         WriteFailure readOnlyWhy = WriteFailure::FolderInUse);

    int getIntegerForKey(const std::string& key, int defaultValue) const;
    bool getBoolForKey(const std::string& key, bool defaultValue) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue) const;
    void setIntegerForKey(const std::string& key, int value);
    void setBoolForKey(const std::string& key, bool value);
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;

    // Hands the store as it is now to the writer. False when it cannot be
    // written at all (a read-only store, values too large), and the failure
    // handler hears why at once; a write that fails later (the old file
    // stays whole) reaches the handler from deliverFailures().
    bool flush();
    // Returns once every flush so far is on disk, then delivers failures.
    // The director drains the store when the frame loop stops (background)
    // and the game does at a pause; the destructor drains too.
    void drain();
    // flush() and drain(): true when the store is on disk.
    bool flushAndWait();
    // drain(), and no thread of the store's own is left running: what a
    // process does before it forks copies of itself.
    void prepareForFork();
    // Tells the failure handler of writes that failed since the last call
    // (the director calls it at the start of every frame).
    void deliverFailures();
    const std::string& getFilePath() const { return path_; }
    bool isReadOnly() const { return readOnly_; }

    using WriteFailureHandler = std::function<void(WriteFailure)>;
    void setWriteFailureHandler(WriteFailureHandler handler) { onFailure_ = std::move(handler); }

  private:
    std::string path_;
    RefPtr<Dictionary> values_;
    bool readOnly_ = false;
    WriteFailure readOnlyWhy_ = WriteFailure::FolderInUse;
    WriteFailureHandler onFailure_;
    bool failedSinceWait_ = false;
    SaveWriter writer_;  // last: it drains before the rest goes
};

}  // namespace engine
