/*
 * Finds resource files under one root and guards the one folder the game writes to. Lookups go
 * through fullPathForFilename, which remembers what lookUp found until the root or the search
 * paths change. setWritablePath takes a lock on the folder, and the outcome decides whether
 * writeWritableFile hands bytes on to writeFileAtomically or refuses them. A scratch folder swaps
 * the path and the read-only flag for a while but leaves the lock descriptor alone.
 */
#include "engine/data/FileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
// An empty variable counts as unset, so XDG_DATA_HOME="" falls through to HOME.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// An empty path stays empty: a slash would turn "not set" into the file system's root.
std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/')
        p += '/';
    return p;
}
}  // namespace

void FileUtils::setResourceRoot(const std::string& root) {
    root_ = withSlash(root);
    found_.clear();
}

void FileUtils::addSearchPath(const std::string& folder) {
    if (!isSafeRelativeName(folder))
        return;
    searchPaths_.push_back(withSlash(folder));
    found_.clear();
}

bool FileUtils::isSafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    // System calls end a path at a NUL, so they would act on another name than the one checked
    // here.
    if (name.find('\0') != std::string::npos)
        return false;
    // Whole path parts are compared: "a..b" passes, while "a/../b" is refused even though it would
    // stay inside.
    for (const auto& part : fs::path(name)) {
        if (part == "..")
            return false;
    }
    return true;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (const auto it = found_.find(name); it != found_.end())
        return it->second;
    // A bound on what names from files can make it hold.
    constexpr size_t kMostRemembered = 4096;
    if (found_.size() >= kMostRemembered)
        found_.clear();
    // Misses are stored too, as "", so a file added after its first failed lookup stays unfound
    // until the memory is cleared.
    return found_.emplace(name, lookUp(name)).first->second;
}

std::string FileUtils::lookUp(const std::string& name) const {
    if (!isSafeRelativeName(name))
        return {};
    std::error_code ec;
    const std::string direct = root_ + name;
    if (fs::is_regular_file(direct, ec))
        return direct;
    for (const auto& folder : searchPaths_) {
        const std::string candidate = root_ + folder + name;
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

bool FileUtils::isFileExist(const std::string& fullPath) const {
    std::error_code ec;
    return !fullPath.empty() && fs::is_regular_file(fullPath, ec);
}

FileUtils::~FileUtils() {
    releaseLock();
}

// Also forgets the read-only state, so that setWritablePath starts from writable and sets the flag
// again only when the new lock fails.
void FileUtils::releaseLock() {
    if (lockFd_ >= 0)
        ::close(lockFd_);  // closing drops the lock
    lockFd_ = -1;
    readOnly_ = false;
    readOnlyWhy_ = WriteFailure::None;
}

void FileUtils::beginScratchFolder(const std::string& path) {
    if (inScratchFolder() || path.empty())
        return;
    // readOnlyWhy_ is not held aside: it keeps the old folder's reason, which getReadOnlyReason
    // gives again once readOnly_ is put back.
    heldWritable_ = writable_;
    heldReadOnly_ = readOnly_;
    writable_ = withSlash(path);
    readOnly_ = false;
}

void FileUtils::endScratchFolder() {
    if (!inScratchFolder())
        return;
    writable_ = heldWritable_;
    readOnly_ = heldReadOnly_;
    heldWritable_.clear();
}

void FileUtils::setWritablePath(const std::string& path) {
    // Ends a scratch folder without going back to it, since the folder held aside loses its lock
    // on the next line.
    heldWritable_.clear();
    releaseLock();
    writable_ = withSlash(path);
    if (writable_.empty())
        return;
    std::error_code ec;
    fs::create_directories(writable_, ec);

    const std::string lockPath = writable_ + kLockFileName;
    // Never through a link: whatever one points at is not ours to create.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // With O_NOFOLLOW a link in the lock file's place fails with ELOOP. unlink removes the link
    // itself, and O_EXCL makes the second try fail if something has taken the name since.
    if (fd < 0 && errno == ELOOP && ::unlink(lockPath.c_str()) == 0)
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The error is kept because the close below may change errno. LOCK_NB makes a lock held
    // elsewhere come back at once as EWOULDBLOCK instead of waiting for it.
    const int err = fd < 0 ? errno : ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
    if (err != 0) {
        if (fd >= 0)
            ::close(fd);
        readOnly_ = true;
        if (err == EWOULDBLOCK) {
            readOnlyWhy_ = WriteFailure::FolderInUse;
            log(LogPriority::Warn, "files",
                writable_ +
                    ": another game is using this folder; running read-only, "
                    "nothing is saved");
        } else {
            readOnlyWhy_ = writeFailureFromErrno(err);
            log(LogPriority::Warn, "files",
                lockPath + ": cannot take the lock (" + std::strerror(err) +
                    "); running read-only, nothing is saved");
        }
        return;
    }
    lockFd_ = fd;
    if (!isSet("XDG_DATA_HOME") && !isSet("HOME") && writable_ == defaultWritablePath())
        log(LogPriority::Warn, "files",
            "neither XDG_DATA_HOME nor HOME is set: the game saves in " + writable_);
    // Only the holder of the lock may clear temporaries: another game's
    // could be a save in progress.
    removeStaleTempFiles(writable_);
}

bool FileUtils::writeWritableFile(const std::string& name, const std::string& bytes,
                                  WriteFailure* why, unsigned mode) const {
    if (readOnly_ || writable_.empty() || !isSafeRelativeName(name)) {
        if (why)
            *why = readOnly_ ? readOnlyWhy_ : WriteFailure::Other;
        return false;
    }
    return writeFileAtomically(writable_ + name, bytes, why, mode);
}

std::string FileUtils::defaultResourceRoot(const std::string& built, const char* argv0) {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty())
        program = fs::absolute(argv0 ? argv0 : "zelvor", ec);
    const fs::path here = program.parent_path();
    // For a program at /opt/z/bin/zelvor this tries /opt/z/bin/resources, then
    // /opt/z/share/zelvor.
    for (const fs::path& candidate : {here / "resources", here / ".." / "share" / "zelvor"}) {
        if (fs::is_directory(candidate, ec))
            return candidate.lexically_normal().string();
    }
    return built.empty() ? (here / "resources").string() : built;
}

std::string FileUtils::defaultWritablePath() {
    if (isSet("XDG_DATA_HOME"))
        return withSlash(std::getenv("XDG_DATA_HOME")) + "zelvor/";
    if (isSet("HOME"))
        return withSlash(std::getenv("HOME")) + ".local/share/zelvor/";
    std::error_code ec;
    const fs::path here = fs::absolute("zelvor-data", ec);
    return withSlash(ec ? std::string("zelvor-data") : here.string());
}

}  // namespace engine
