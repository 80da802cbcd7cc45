/*
 * Filters and checks text one code point at a time. xmlSafeText() and isXmlSafeText() share
 * decodeAt() and isXmlChar(), and must go on doing so for the check to agree with the filter.
 * utf8Prefix() does not validate; it only counts the bytes that start a character.
 */
#include "engine/data/XmlText.h"

#include <cstdint>

namespace engine {

namespace {

bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence at `i` and its code point, or
// 0 when the bytes there are not one (overlong forms and surrogates included).
size_t decodeAt(const std::string& s, size_t i, uint32_t& c) {
    // char may be signed; without the cast a byte above 0x7F could be negative and pass as ASCII
    // below.
    const auto byte = [&](size_t j) { return static_cast<unsigned char>(s[j]); };
    const unsigned char b0 = byte(i);
    size_t n = 0;
    uint32_t min = 0;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        c = b0 & 0x1F;
        // The smallest code point that needs this length. The bytes C0 80 decode to 0, which is
        // below 0x80, so they are refused as overlong.
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t j = 1; j < n; ++j) {
        const unsigned char b = byte(i + j);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::string xmlSafeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        const size_t n = decodeAt(text, i, c);
        if (n == 0) {
            // Skips one byte, not the length the lead byte announced, so that C3 41 loses C3 but
            // keeps the "A".
            ++i;
            continue;
        }
        if (isXmlChar(c))
            out.append(text, i, n);
        i += n;
    }
    return out;
}

bool isXmlSafeText(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        const size_t n = decodeAt(text, i, c);
        if (n == 0 || !isXmlChar(c))
            return false;
        i += n;
    }
    return true;
}

std::string utf8Prefix(const std::string& text, size_t maxChars) {
    // With maxChars 2, "abc" is cut when "c" finds chars at 2. The cut falls where a character
    // starts, so it never splits one.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
            return text.substr(0, i);
    }
    return text;
}

}  // namespace engine
