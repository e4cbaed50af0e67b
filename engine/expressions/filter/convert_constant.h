// Numeric narrowing of a filter constant to the type of the column it is
// compared with, saturating at the bounds of the column's type. Filter
// preparation (and the SQL engine's join and sub-query filters through
// EvaluateConstant) use it once per constant, never per record.
#pragma once

#include <cstdint>

namespace vorlex {

// Room a caller gives Dest: the largest value written is a 34-byte BCD.
inline constexpr int ConvertConstantDestSize = 34;

// Converts the value at Source (type SourceType, stored little-endian) into
// DestType at Dest (ConvertConstantDestSize bytes; a BCD destination gets
// DestScale decimals) for a comparison with a column of DestType:
//   date <- timestamp (day of the milliseconds rounded to a whole number);
//   timestamp <- date (midnight);
//   boolean <- 16-bit, 32-bit, unsigned 16-bit, 64-bit integer (1 or 0);
//   16-bit, 32-bit, unsigned 16-bit integer <- boolean (1 or 0), the other
//     integers, float and BCD (truncated toward zero), bounded to the
//     destination's range; an unsigned 16-bit destination takes a 16-bit
//     source's bits as they stand;
//   64-bit integer <- boolean, the integers, float and BCD (truncated);
//   float <- the integers (exact value) and BCD (value / 10,000);
//   BCD <- the integers (value x 10,000) and float (x 10,000 rounded to
//     nearest, ties to even).
// Saturated is set when the value lay outside the destination's range and a
// bound was written instead (a float or BCD beyond the 64-bit range, or a
// value beyond the BCD range, included). A pair not listed leaves Dest
// unwritten and Saturated false.
void ConvertConstant(std::uint8_t SourceType, const void* Source, std::uint8_t DestType,
                     std::uint8_t DestScale, void* Dest, bool& Saturated);

}  // namespace vorlex
