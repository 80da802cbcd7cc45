#pragma once
// Text that an XML file can hold. XML 1.0 has no way to write most control
// characters, U+FFFE, U+FFFF or a lone surrogate; a file holding one is
// malformed. Whatever goes into a property list passes through here first.

#include <string>

namespace engine {

// `text` with every character XML cannot hold dropped, and every byte that
// is not part of well-formed UTF-8 too. Tab, line feed and carriage return stay.
std::string xmlSafeText(const std::string& text);

// True when xmlSafeText would return `text` unchanged.
bool isXmlSafeText(const std::string& text);

// The first `maxChars` UTF-8 characters of `text` (all of it when shorter):
// what a label shows of a text from a file, so that no file makes the game
// rasterise a megabyte of text.
std::string utf8Prefix(const std::string& text, size_t maxChars);

}  // namespace engine
