#pragma once
// XML property lists. Reading maps every scalar to a String (its text; true
// and false as "true" and "false"); writing writes every String as a <string>.

#include <string>

#include "engine/data/AtomicFile.h"
#include "engine/data/Value.h"

namespace engine {

// How deep values may nest: the root dictionary is level 1. The game's own
// files need five; a deeper file is taken as damaged (and never written).
inline constexpr int kMaxPlistDepth = 64;

// Reads the file at a full path. A missing, truncated, malformed, too deep or
// too large file (over `limit` bytes), something that is not a regular file,
// or one whose root is not a dictionary, yields an empty dictionary and
// writes one log line. Never null. `ok` (if given) tells whether the file was
// good.
Dictionary* readPlistFile(const std::string& fullPath, bool* ok = nullptr,
                          size_t limit = kMaxLibraryBytes);
Dictionary* readPlistString(const std::string& xml, bool* ok = nullptr);

// Writes the dictionary atomically (temporary file, flush, rename).
// False, with the old file left as it was and `why` (if given) set, when
// anything fails, or when the values nest deeper than the reader takes.
bool writePlistFile(const Dictionary* dict, const std::string& fullPath,
                    WriteFailure* why = nullptr);
// The file's text; "" when the values nest deeper than the reader takes.
// Characters XML cannot hold are left out of keys and strings.
std::string writePlistString(const Dictionary* dict);

}  // namespace engine
