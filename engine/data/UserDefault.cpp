#include "engine/data/UserDefault.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"

namespace engine {

UserDefault::UserDefault(const std::string& writableFolder) : path_(writableFolder + kFileName) {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        values_ = Dictionary::create();
        return;
    }
    std::string bytes;
    bool ok = false;
    Dictionary* loaded = nullptr;
    if (readWholeFile(path_, bytes))
        loaded = readPlistString(bytes, &ok);
    if (!ok) {
        const std::string aside = moveAside(path_);
        log(LogPriority::Warn, "settings",
            path_ + ": damaged; kept as " +
                (aside.empty() ? std::string("(could not move)") : aside) +
                ", starting with defaults");
        values_ = Dictionary::create();
        return;
    }
    values_ = loaded;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    String* s = values_->stringForKey(key);
    return s ? s->intValue() : defaultValue;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    String* s = values_->stringForKey(key);
    if (!s)
        return defaultValue;
    return s->getString() == "true";
}

std::string UserDefault::getStringForKey(const std::string& key,
                                         const std::string& defaultValue) const {
    String* s = values_->stringForKey(key);
    return s ? s->getString() : defaultValue;
}

void UserDefault::setIntegerForKey(const std::string& key, int value) {
    values_->setString(std::to_string(value), key);
}
void UserDefault::setBoolForKey(const std::string& key, bool value) {
    values_->setString(value ? "true" : "false", key);
}
void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    values_->setString(value, key);
}
bool UserDefault::hasKey(const std::string& key) const {
    return values_->hasKey(key);
}

bool UserDefault::flush() {
    return writePlistFile(values_.get(), path_);
}

}  // namespace engine
