/*
 * Turns a day into a repeatable seed, and writes and checks the text form of days.
 */
#include "game/Daily.h"

#include <cstdio>

namespace zelvor {

uint32_t dailySeed(std::string_view date) {
    const std::string text = "zelvor daily " + std::string(date);
    uint32_t hash = 2166136261u;
    // Unsigned bytes keep values above 127 from spreading sign bits into the hash, and the 32-bit
    // product wraps by design of the algorithm.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string utcDate(std::time_t when) {
    std::tm day{};
    gmtime_r(&when, &day);
    char text[48];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 print as 2024-02.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1,
                  day.tm_mday);
    return text;
}

bool isDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = {};
    const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (size_t j = 0; j < lengths[i]; ++j) {
            const char c = text[starts[i] + j];
            if (c < '0' || c > '9')
                return false;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const int year = parts[0], month = parts[1], day = parts[2];
    if (year < 1970 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 2024-02-29 passes with a limit of 28 + 1; 2100-02-29 fails, as 2100 divides by 100 but not
    // by 400.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace zelvor
