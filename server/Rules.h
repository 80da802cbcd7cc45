#pragma once
// The server's small rules, apart from HTTP and the database: player names,
// tokens and their hashes, the daily seed, a shared block's code, and the
// checks on what a client sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/Value.h"

namespace zelvor::server {

// Limits on what a client sends.
inline constexpr size_t kMaxRecordBytes = 1u << 20;
inline constexpr size_t kMaxBlockBytes = 256u << 10;
inline constexpr size_t kMaxJsonBytes = 4u << 10;
inline constexpr size_t kMaxNameLength = 20;
inline constexpr int kMaxListLimit = 100;
inline constexpr long kMaxListOffset = 1000000;
// Four hours of frames: the longest session a replay plays.
inline constexpr long kMaxReplayFrames = 4L * 60 * 60 * 60;

// A name trimmed of spaces at both ends, 1–20 of letters, digits, space, '-'
// and '_'; nullopt when it is not one.
std::optional<std::string> cleanName(std::string_view name);

// 32 random bytes as 64 hex digits: a player's token, or a shorter random id.
std::string randomHex(size_t bytes);
// What is stored of a token: its BLAKE2b-256 hash, hex.
std::string tokenHash(std::string_view token);
// A record's identity, for seeing the same record sent twice.
std::string digestHex(std::string_view bytes);

// The daily climb's seed for a UTC date: FNV-1a (32 bits) of the text
// "zelvor daily YYYY-MM-DD". A game offline computes the same.
uint32_t dailySeed(int year, int month, int day);
// "YYYY-MM-DD" of a day, days since 1970-01-01.
std::string dateText(long long days);
// Days since 1970-01-01 of a "YYYY-MM-DD" that names a real date.
std::optional<long long> parseDate(std::string_view text);
uint32_t dailySeed(long long days);

// "XXXX-XXXX" from a block's elements, in their order, with each element's
// keys sorted and numbers written alike ("40" and "40.0" are one number):
// the same elements give the same code whatever the block is called.
std::string blockCode(const engine::Array& elements);

// Bytes a database keeps as text: valid UTF-8 without NUL.
bool isStorableText(std::string_view bytes);

// A whole number in [low, high], or nullopt.
std::optional<long> parseBounded(std::string_view text, long low, long high);

}  // namespace zelvor::server
