#pragma once
// XML property lists. Reading maps every scalar to a String (its text; true
// and false as "true" and "false"); writing writes every String as a <string>.

#include <string>

#include "engine/data/Value.h"

namespace engine {

// Reads the file at a full path. A missing, truncated or malformed file, or
// one whose root is not a dictionary, yields an empty dictionary and writes
// one log line. Never null. `ok` (if given) tells whether the file was good.
Dictionary* readPlistFile(const std::string& fullPath, bool* ok = nullptr);
Dictionary* readPlistString(const std::string& xml, bool* ok = nullptr);

// Writes the dictionary atomically (temporary file, flush, rename).
// False, with the old file left as it was, when anything fails.
bool writePlistFile(const Dictionary* dict, const std::string& fullPath);
std::string writePlistString(const Dictionary* dict);

}  // namespace engine
