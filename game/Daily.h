#pragma once
// The daily climb: one seed per UTC day, the same for every player and every
// try, so that everyone climbs the same blocks that day. The seed is the
// 32-bit FNV-1a hash (offset basis 2166136261, prime 16777619) of the text
// "zelvor daily YYYY-MM-DD": a game offline knows it as well as the server.
// Defined here once; the server calls it too.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zelvor {

// `date` is "YYYY-MM-DD".
uint32_t dailySeed(std::string_view date);

// "YYYY-MM-DD" of the UTC day that `when` falls in.
std::string utcDate(std::time_t when);

// True for a well-formed "YYYY-MM-DD" of a real day.
bool isDate(std::string_view text);

}  // namespace zelvor
