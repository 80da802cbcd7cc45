#pragma once
// The stored-settings store: typed values by key, kept in one property-list
// file in the writable folder. flush() replaces the file atomically. A damaged
// file is moved aside and the store starts with defaults.

#include <string>

#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"

namespace engine {

class UserDefault {
  public:
    static constexpr const char* kFileName = "UserDefault.xml";

    // Loads <writableFolder>/UserDefault.xml (or starts empty).
    explicit UserDefault(const std::string& writableFolder);

    int getIntegerForKey(const std::string& key, int defaultValue) const;
    bool getBoolForKey(const std::string& key, bool defaultValue) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue) const;
    void setIntegerForKey(const std::string& key, int value);
    void setBoolForKey(const std::string& key, bool value);
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;

    // Writes the store; false (old file intact) on failure.
    bool flush();
    const std::string& getFilePath() const { return path_; }

  private:
    std::string path_;
    RefPtr<Dictionary> values_;
};

}  // namespace engine
