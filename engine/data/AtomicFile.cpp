/*
 * Replaces files so that a reader sees either the old content or the new, and reads files back
 * under a size limit. A write goes to a uniquely named temporary beside the target, is flushed to
 * disk, and is then renamed over it; a failure before the rename removes the temporary and leaves
 * the target as it was. Temporaries left by an interrupted process are recognised by name and can
 * be swept from a folder. Two process-wide hooks run just before the rename and after a completed
 * write.
 */
#include "engine/data/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

AtomicWriteHook& hook() {
    static AtomicWriteHook h;
    return h;
}

constexpr const char* kTempInfix = ".tmp-";
// Used both to build the name and to recognise it in isAtomicTempName(), so the two stay in step.
constexpr size_t kTempRandomChars = 6;  // mkstemp's XXXXXX

// Returns false in every case, so callers can record the reason and return in one statement.
bool fail(WriteFailure* why, int err) {
    if (why)
        *why = writeFailureFromErrno(err);
    return false;
}

// Makes the rename itself durable.
void syncFolder(const std::string& dir) {
    // Best effort: the rename has already happened, so a failure here is not reported as a failed
    // write.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

// write() may accept only part of the data, so the loop goes on from `done`. On false, errno holds
// the reason; empty input succeeds without a write.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, and the caller would otherwise report a stale one.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

WriteFailure writeFailureFromErrno(int err) {
    switch (err) {
        case 0:
            return WriteFailure::None;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return WriteFailure::DiskFull;
        case EROFS:
        case EACCES:
        case EPERM:
            return WriteFailure::NotWritable;
        default:
            return WriteFailure::Other;
    }
}

AtomicWriteHook setAtomicWriteHook(AtomicWriteHook h) {
    return std::exchange(hook(), std::move(h));
}

namespace {
AtomicCommitHook& commitHook() {
    static AtomicCommitHook h;
    return h;
}
}  // namespace

AtomicCommitHook setAtomicCommitHook(AtomicCommitHook h) {
    return std::exchange(commitHook(), std::move(h));
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, WriteFailure* why,
                         unsigned mode) {
    if (why)
        *why = WriteFailure::None;
    if (path.empty())
        return fail(why, ENOENT);
    const fs::path target(path);
    // A bare file name has no parent path, so the folder to sync is the current one: "a/b.xml"
    // gives "a", "b.xml" gives ".".
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    std::error_code ec;
    // The error is not checked here; if the folder is still missing, creating the temporary fails
    // and reports why.
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);

    // A link is replaced by the rename (never followed); a device or a folder
    // in the target's place is not ours to replace.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return fail(why, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    // A unique name per write: two games saving at once never share a
    // temporary, and O_EXCL never opens a link planted under that name.
    std::vector<char> temp(path.begin(), path.end());
    // For "save.xml" the template is "save.xml.tmp-XXXXXX". It sits in the target's own folder
    // because rename() can't cross file systems.
    const std::string suffix = std::string(kTempInfix) + std::string(kTempRandomChars, 'X');
    temp.insert(temp.end(), suffix.begin(), suffix.end());
    temp.push_back('\0');
    // Fills in the X's in place, hence the writable, null-terminated buffer. The file is created
    // readable by its owner only; the fchmod below applies `mode`, which the umask does not
    // reduce.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(why, errno);
    const std::string tempPath(temp.data());
    auto abandon = [&](int err) {
        ::unlink(tempPath.c_str());
        return fail(why, err);
    };
    ::fchmod(fd, static_cast<mode_t>(mode));
    if (!writeAll(fd, bytes)) {
        // Saved first, since close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        return abandon(err);
    }
    // The data has to reach the disk before the rename; otherwise a crash could leave the target's
    // name on an empty or partial file.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return abandon(err);
    }
    // Some file systems report a write error only on close, so this too must succeed before the
    // old file is replaced.
    if (::close(fd) != 0)
        return abandon(errno);
    // Cleared so that a hook which returns false without setting errno is reported as EIO and not
    // as some earlier error.
    errno = 0;
    if (hook() && !hook()(tempPath))
        return abandon(errno != 0 ? errno : EIO);
    if (std::rename(tempPath.c_str(), path.c_str()) != 0)
        return abandon(errno);
    syncFolder(dir);
    // Runs only once the new content is in place under `path`.
    if (commitHook())
        commitHook()(path);
    return true;
}

bool isAtomicTempName(const std::string& name) {
    const size_t infix = std::char_traits<char>::length(kTempInfix);
    // Strictly longer, so something must precede the infix: ".tmp-abc123" is refused,
    // "a.tmp-abc123" matches with the infix at 1.
    if (name.size() > infix + kTempRandomChars) {
        const size_t at = name.size() - kTempRandomChars - infix;
        if (name.compare(at, infix, kTempInfix) == 0 &&
            std::all_of(name.end() - kTempRandomChars, name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return true;
    }
    // Older games wrote through one fixed name beside each property list.
    return name.ends_with(".xml.tmp") || name.ends_with(".plist.tmp");
}

// Looks at the folder itself, not its subfolders. A folder that can't be opened gives 0, and an
// error on the way ends the sweep with the count so far.
int removeStaleTempFiles(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (!isAtomicTempName(p.filename().string()))
            continue;
        // Judges a link itself and not what it points to; unlink() likewise removes just the link.
        const fs::file_status st = it->symlink_status(ec);
        if (ec)
            break;
        if (st.type() != fs::file_type::regular && st.type() != fs::file_type::symlink)
            continue;
        if (::unlink(p.c_str()) == 0)
            ++removed;
    }
    return removed;
}

ReadResult readRegularFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    // Non-blocking, so that opening a FIFO returns at once; it is then refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    // Asks the open descriptor and not the path, so the file checked is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::NotRegular;
    }
    // Refused before any memory is set aside for it.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        return ReadResult::TooLarge;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // The file may grow while it is read: one byte past the limit is enough
    // to tell. Its end is looked for in a small buffer of its own, so that a
    // file of the size it said is read into exactly that much memory.
    char more[4096];
    for (;;) {
        // Until the stated size is reached, reads go straight into `out`; after that, into `more`.
        // With limit 10 and a stated size of 8, a file that grew by 5 makes `out` 13 bytes long,
        // the loop stops, and the result is TooLarge.
        const bool atSize = done == out.size();
        if (atSize && out.size() > limit)
            break;
        const ssize_t n = atSize ? ::read(fd, more, sizeof more)
                                 : ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            out.clear();
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        if (atSize)
            out.append(more, static_cast<size_t>(n));
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Drops the unfilled tail when the file shrank: 5 bytes read of a stated 8 leave 5.
    out.resize(done);
    if (done > limit) {
        out.clear();
        return ReadResult::TooLarge;
    }
    return ReadResult::Ok;
}

std::string describe(ReadResult result, size_t limit) {
    switch (result) {
        case ReadResult::Ok:
            return "read";
        case ReadResult::Missing:
            return "no such file";
        case ReadResult::NotRegular:
            return "not a regular file";
        case ReadResult::TooLarge:
            // Whole MiB, rounded down: 16777216 gives "16 MiB".
            return "larger than " + std::to_string(limit >> 20) + " MiB";
        case ReadResult::Failed:
            break;
    }
    return "cannot read it";
}

// On false `out` is empty, and the reason is lost; readRegularFile() tells a missing file from an
// unreadable one.
bool readWholeFile(const std::string& path, std::string& out) {
    return readRegularFile(path, out, kMaxLibraryBytes) == ReadResult::Ok;
}

// Takes the first free name, so "a.xml" becomes "a.xml.damaged-1", or "-2" if that exists. A name
// whose status can't be read counts as taken. Returns an empty string when the rename fails,
// without trying another name, or when all 999 are taken.
std::string moveAside(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = path + ".damaged-" + std::to_string(n);
        std::error_code ec;
        // A dangling link there still takes the name.
        if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found)
            continue;
        fs::rename(path, aside, ec);
        return ec ? std::string() : aside;
    }
    return {};
}

}  // namespace engine
