// Byte counts behind index-key compression: index pages store a key as the
// number of leading bytes it shares with the key before it, the number of zero
// bytes it ends with, and the bytes in between.
#pragma once

#include <cstdint>

namespace vorlex {

// The largest count either function reports (a count fits in one byte).
inline constexpr std::int32_t VORLEX_MAX_COMPRESSION_COUNT = 254;

// Number of equal leading bytes of Bytes1 and Bytes2, at most Count and 254.
std::int32_t GetDuplicateCount(const char* Bytes1, const char* Bytes2, std::uint16_t Count);
// Number of zero bytes counting backwards from LastByte, at most Count and 254.
std::int32_t GetTrailingCount(const char* LastByte, std::uint16_t Count);
// Sets Count bytes to 0 (Count taken as 8-bit).
void FillTrail(char* Bytes, std::int32_t Count);

}  // namespace vorlex
