#pragma once
// Whole-file reads and writes that a damaged disk or a hostile folder cannot
// turn against the game.
//
// Writes never leave a torn file: the bytes go to a fresh temporary file
// beside the target (a unique name, created without following links), are
// flushed to disk, and the temporary is renamed over the target; then the
// folder itself is flushed. A crash at any instant leaves the old file or the
// new one. Reads take only regular files, up to a size limit.

#include <cstddef>
#include <functional>
#include <string>

namespace engine {

// Size limits of what the game reads whole.
inline constexpr size_t kMaxLibraryBytes = 16u << 20;  // a block library (designers swap them)
inline constexpr size_t kMaxStoreBytes = 4u << 20;     // settings store, skin list, input script

// Why a write did not happen, as the player is told it.
enum class WriteFailure {
    None,
    DiskFull,     // ENOSPC, EDQUOT
    NotWritable,  // read-only disk, no permission
    FolderInUse,  // another game holds the writable folder
    Other,
};
WriteFailure writeFailureFromErrno(int err);

// Writes all of `bytes` to the open file `fd`, going on after interruptions;
// false (errno set) when the file takes no more.
bool writeAll(int fd, const std::string& bytes);

// Writes `bytes` to `path` atomically. False, with the old file left as it
// was and `why` (if given) set, when anything fails. A target that exists and
// is not a regular file (a device, a folder) is refused, never replaced.
// `mode` is the new file's permission bits (0600 for a credential only its
// owner may read).
bool writeFileAtomically(const std::string& path, const std::string& bytes,
                         WriteFailure* why = nullptr, unsigned mode = 0644);

// Test seam: called between flushing the temporary file and the rename.
// Returning false simulates a crash at that instant (the rename is skipped and
// the temporary removed); the errno it leaves (if any) says why, so a test
// can play a full disk with ENOSPC. Empty by default.
using AtomicWriteHook = std::function<bool(const std::string& tempPath)>;
AtomicWriteHook setAtomicWriteHook(AtomicWriteHook hook);

// Told the path of every file a write has just replaced (the web build copies
// its writable folder to the browser's storage there). Empty by default.
using AtomicCommitHook = std::function<void(const std::string& path)>;
AtomicCommitHook setAtomicCommitHook(AtomicCommitHook hook);

// True for the names writeFileAtomically gives its temporary files
// ("<name>.tmp-XXXXXX", and the older fixed "<name>.xml.tmp" / ".plist.tmp").
bool isAtomicTempName(const std::string& fileName);
// Removes the temporary files that killed writes left in `folder` (not its
// subfolders); links are removed, never followed. Returns how many went.
int removeStaleTempFiles(const std::string& folder);

enum class ReadResult { Ok, Missing, NotRegular, TooLarge, Failed };
// Reads a regular file whole (following a link to one). A FIFO, a device or a
// folder is refused without blocking; so is a file over `limit` bytes.
ReadResult readRegularFile(const std::string& path, std::string& out, size_t limit);
// A short reason for a failed read, for a one-line message ("not a regular file").
std::string describe(ReadResult result, size_t limit);

// readRegularFile with the library limit; true on Ok.
bool readWholeFile(const std::string& path, std::string& out);

// Moves a damaged file aside as "<path>.damaged-N" (the first free N) so it is
// never silently destroyed. Returns the new path, or "" on failure.
std::string moveAside(const std::string& path);

}  // namespace engine
