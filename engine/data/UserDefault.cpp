/*
 * Keeps the settings as strings in a dictionary that is loaded once, in the constructor, and read
 * and changed in memory from then on. flush() turns the dictionary into text and queues that text
 * with the writer; errors of the write itself come back later through deliverFailures().
 * flushAndWait() joins both halves, using failedSinceWait_ to gather failures from either.
 */
#include "engine/data/UserDefault.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"

namespace engine {

UserDefault::UserDefault(const std::string& writableFolder, bool readOnly, WriteFailure readOnlyWhy)
    : path_(writableFolder + kFileName), readOnly_(readOnly), readOnlyWhy_(readOnlyWhy) {
    values_ = Dictionary::create();
    std::string bytes;
    const ReadResult read = readRegularFile(path_, bytes, kMaxStoreBytes);
    if (read == ReadResult::Missing) {
        // A dangling link is no store either; it is kept aside with the rest.
        std::error_code ec;
        if (std::filesystem::symlink_status(path_, ec).type() ==
            std::filesystem::file_type::not_found)
            return;
    }
    bool ok = false;
    Dictionary* loaded = nullptr;
    if (read == ReadResult::Ok)
        loaded = readPlistString(std::move(bytes), &ok);
    // Until a file has parsed well, values_ stays the empty dictionary made above, so the getters
    // have one to ask whichever way the constructor ends.
    if (ok) {
        values_ = loaded;
        return;
    }
    const std::string why = read == ReadResult::Ok ? "damaged" : describe(read, kMaxStoreBytes);
    if (readOnly_) {
        log(LogPriority::Warn, "settings", path_ + ": " + why + "; starting with defaults");
        return;
    }
    const std::string aside = moveAside(path_);
    log(LogPriority::Warn, "settings",
        path_ + ": " + why + "; kept as " +
            (aside.empty() ? std::string("(could not move)") : aside) + ", starting with defaults");
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    String* s = values_->stringForKey(key);
    // The default stands in for a missing key, not for bad text: a stored "abc" gives 0.
    return s ? s->intValue() : defaultValue;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    String* s = values_->stringForKey(key);
    if (!s)
        return defaultValue;
    // The match is exact: a stored "1" or "TRUE" reads as false, even when defaultValue is true.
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
    std::string text;
    const bool laidOut = !readOnly_ && layOutPlistFile(values_.get(), path_, kMaxStoreBytes, text);
    if (!laidOut) {
        failedSinceWait_ = true;
        if (onFailure_)
            onFailure_(readOnly_ ? readOnlyWhy_ : WriteFailure::Other);
        return false;
    }
    // The writer gets finished text, so settings changed after this point do not alter the save
    // already queued.
    writer_.write(path_, std::move(text));
    return true;
}

void UserDefault::drain() {
    writer_.drain();
    deliverFailures();
}

void UserDefault::prepareForFork() {
    writer_.stopThread();
    deliverFailures();
}

bool UserDefault::flushAndWait() {
    // Reset before flush(), which sets it when nothing can be queued; drain() sets it when a write
    // failed. An earlier flush whose failure was still undelivered makes the result false too.
    failedSinceWait_ = false;
    if (flush())
        drain();
    return !failedSinceWait_;
}

void UserDefault::deliverFailures() {
    // takeFailures() empties the writer's list first, so a handler may call flush() without
    // disturbing this loop.
    for (const WriteFailure why : writer_.takeFailures()) {
        failedSinceWait_ = true;
        log(LogPriority::Error, "settings",
            path_ + ": a save failed" +
                (why == WriteFailure::DiskFull ? std::string(", the disk is full")
                                               : std::string()) +
                "; the file holds the last save that did not");
        if (onFailure_)
            onFailure_(why);
    }
}

}  // namespace engine
