#pragma once
// Whole-file writes that never leave a torn file: the bytes go to a temporary
// file beside the target, are flushed to disk, and the temporary is renamed
// over the target. A crash at any instant leaves the old file or the new one.

#include <functional>
#include <string>

namespace engine {

bool writeFileAtomically(const std::string& path, const std::string& bytes);

// Test seam: called between flushing the temporary file and the rename.
// Returning false simulates a crash at that instant (the rename is skipped and
// the temporary removed). Empty by default.
using AtomicWriteHook = std::function<bool(const std::string& tempPath)>;
AtomicWriteHook setAtomicWriteHook(AtomicWriteHook hook);

// Told the path of every file a write has just replaced (the web build copies
// its writable folder to the browser's storage there). Empty by default.
using AtomicCommitHook = std::function<void(const std::string& path)>;
AtomicCommitHook setAtomicCommitHook(AtomicCommitHook hook);

bool readWholeFile(const std::string& path, std::string& out);

// Moves a damaged file aside as "<path>.damaged-N" (the first free N) so it is
// never silently destroyed. Returns the new path, or "" on failure.
std::string moveAside(const std::string& path);

}  // namespace engine
