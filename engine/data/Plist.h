#pragma once
// XML property lists. Reading maps every scalar to a String (its text; true
// and false as "true" and "false"); writing writes every String as a <string>.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/data/AtomicFile.h"
#include "engine/data/Value.h"

namespace engine {

class FileUtils;

// How deep values may nest: the root dictionary is level 1. The game's own
// files need five; a deeper file is taken as damaged (and never written).
inline constexpr int kMaxPlistDepth = 64;

// How many elements, texts and attributes a file may hold. Each costs the
// reader up to a hundred-odd bytes however few it takes in the file, so a
// file of tiny ones is refused before it is parsed. A 16 MiB library the
// editor writes holds about 600,000; one with every blank left out, about a
// million.
inline constexpr size_t kMaxPlistNodes = 1250000;

// The elements, texts and attributes the reader would hold for `text`.
size_t countPlistNodes(std::string_view text);

// Reads the file at a full path. A missing, truncated, malformed, too deep or
// too large file (over `limit` bytes, or over kMaxPlistNodes), something that is not a regular
// file, or one whose root is not a dictionary, yields an empty dictionary and writes one log line.
// Never null. `ok` (if given) tells whether the file was good.
Dictionary* readPlistFile(const std::string& fullPath, bool* ok = nullptr,
                          size_t limit = kMaxLibraryBytes);
// The same for a file's text (taken by value: it is parsed where it lies).
Dictionary* readPlistString(std::string xml, bool* ok = nullptr);

// Writes the dictionary atomically (temporary file, flush, rename).
// False, with the old file left as it was and `why` (if given) set, when
// anything fails, or when the values nest deeper or would make a longer file
// than the reader takes (`limit`: the limit it reads the file with).
bool writePlistFile(const Dictionary* dict, const std::string& fullPath,
                    WriteFailure* why = nullptr, size_t limit = kMaxLibraryBytes);
// The same as the file `name` of the writable folder, through
// FileUtils::writeWritableFile: while the folder is read-only nothing is
// written (and nothing logged: the start said so).
bool writeWritablePlist(const Dictionary* dict, const FileUtils& files, const std::string& name,
                        WriteFailure* why = nullptr, size_t limit = kMaxLibraryBytes);
// The text writePlistFile would write to `fullPath`; false, with its log
// line, when the values nest too deep or would make a file over `limit`.
bool layOutPlistFile(const Dictionary* dict, const std::string& fullPath, size_t limit,
                     std::string& text);
// The file's text; "" when the values nest deeper than the reader takes.
// Characters XML cannot hold are left out of keys and strings.
std::string writePlistString(const Dictionary* dict);

}  // namespace engine
