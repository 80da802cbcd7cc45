#pragma once
// The stored-settings store: typed values by key, kept in one property-list
// file in the writable folder. flush() replaces the file atomically. A damaged
// file is moved aside and the store starts with defaults.

#include <functional>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/data/AtomicFile.h"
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

    // Writes the store; false (old file intact) on failure, and the failure
    // handler hears why. A read-only store writes nothing and fails.
    bool flush();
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
};

}  // namespace engine
