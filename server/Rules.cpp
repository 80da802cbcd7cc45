/*
 * Stateless helpers that check what clients send and derive texts, hashes and seeds from it. Dates
 * pass through a day count: the two civil-date conversions are each other's inverse, and going
 * there and back is how parseDate finds an impossible date. A block's code is a hash of a
 * canonical text, so a change to how that text is built would give the same elements another code.
 * Bad input is reported as nullopt or false.
 */
#include "server/Rules.h"

#include "game/Daily.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "host/Trace.h"

namespace zelvor::server {

namespace {

// sodium_bin2hex writes a closing NUL and needs room for it, hence the extra character that
// pop_back drops: 32 bytes give 64 digits.
std::string hex(const unsigned char* bytes, size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
}

// Days from civil date (Howard Hinnant's algorithm).
long long daysFromCivil(int y, int m, int d) {
    // The year is counted from March, so a leap day falls at its end and one formula covers the
    // month lengths: 2027-02-28 is day 364, from 0, of year 2026.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    // The inverse of daysFromCivil: the shift moves day 0 from 1970-01-01 to 0000-03-01, where a
    // 400-year era of 146097 days begins.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// A value as the code sees it: numbers in their shortest form.
std::string canonicalValue(const engine::Ref* value) {
    // Text is rewritten when the whole of it is a finite number; "40px", "1e999" and "inf" stay
    // quoted, so they cannot pass for one. A null or a value that is no String becomes "?".
    const auto* text = dynamic_cast<const engine::String*>(value);
    if (!text)
        return "?";
    const std::string& s = text->getString();
    double number = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
    // -0 compares equal to 0 and is replaced, so "-0" and "0" are written alike.
    if (ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(number))
        return host::shortestDoubleText(number == 0 ? 0.0 : number);
    return "\"" + s + "\"";
}

}  // namespace

std::optional<std::string> cleanName(std::string_view name) {
    const size_t start = name.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    // Trimming comes before the length test, so spaces at the ends do not count towards it; those
    // inside the name stay.
    name = name.substr(start, name.find_last_not_of(' ') - start + 1);
    if (name.size() > kMaxNameLength || !std::all_of(name.begin(), name.end(), nameChar))
        return std::nullopt;
    return std::string(name);
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return hex(buffer.data(), buffer.size());
}

std::string tokenHash(std::string_view token) {
    unsigned char out[crypto_generichash_BYTES];
    // No key is given, so equal bytes hash alike on each call, which comparing stored hashes
    // depends on.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hex(out, sizeof out);
}

std::string digestHex(std::string_view bytes) {
    return tokenHash(bytes);
}

uint32_t dailySeed(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    // The qualified name is needed: a plain dailySeed would find this namespace's overloads, and
    // neither takes text.
    return zelvor::dailySeed(text);
}

uint32_t dailySeed(long long days) {
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    return dailySeed(y, m, d);
}

std::string dateText(long long days) {
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

std::optional<long long> parseDate(std::string_view text) {
    // The exact length keeps the substr calls below within the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto y = parseBounded(text.substr(0, 4), 2000, 9999);
    const auto m = parseBounded(text.substr(5, 2), 1, 12);
    const auto d = parseBounded(text.substr(8, 2), 1, 31);
    if (!y || !m || !d)
        return std::nullopt;
    // A day past the month's end rolls over: 2027-02-30 counts as 2027-03-02, whose text differs
    // from the input.
    const long long days =
        daysFromCivil(static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d));
    // 2027-02-30 is not a day.
    if (dateText(days) != text)
        return std::nullopt;
    return days;
}

std::string blockCode(const engine::Array& elements) {
    std::string canonical;
    for (const auto& item : elements) {
        const auto* element = dynamic_cast<const engine::Dictionary*>(item.get());
        // The braces keep elements apart, and an element that is no dictionary still leaves "{}"
        // in its place.
        canonical += '{';
        if (element) {
            std::map<std::string, std::string> sorted;
            for (const auto& [key, value] : *element)
                sorted[key] = canonicalValue(value.get());
            for (const auto& [key, value] : sorted)
                canonical += key + "=" + value + ";";
        }
        canonical += '}';
    }
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(canonical.data()),
                       canonical.size(), nullptr, 0);
    // 40 bits in Crockford's base 32: no I, L, O or U to misread.
    static const char kDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    uint64_t bits = 0;
    for (int i = 0; i < 5; ++i)
        bits = (bits << 8) | hash[i];
    std::string code;
    for (int i = 7; i >= 0; --i) {
        // Each digit takes five bits from the top: if the hash begins 08 00 00 00 00, the code is
        // "1000-0000".
        code += kDigits[(bits >> (i * 5)) & 31];
        if (i == 4)
            code += '-';
    }
    return code;
}

bool isStorableText(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            return false;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The last byte of the sequence must lie inside the text, so one cut off at the end is
        // refused before its missing bytes are read.
        if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size())
            return false;
        // The mask keeps the lead byte's payload, five, four or three bits: C3 A9 gives 3, then 3
        // * 64 + 0x29 = 0xE9.
        uint32_t code = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next >> 6) != 2)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
            (extra == 3 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::optional<long> parseBounded(std::string_view text, long low, long high) {
    long value = 0;
    // from_chars takes no leading space or '+', and stops at the first foreign character, so "12x"
    // fails the end test. A number too big for a long comes back as an error, not wrapped.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

}  // namespace zelvor::server
