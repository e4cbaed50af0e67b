// Rounding, truncation and whole powers of 80-bit floats and 64-bit fixed-point
// values (the value x 10,000), as the expression functions ROUND and TRUNC and
// the BCD conversions use them. Rounding here is half away from zero.
#pragma once

#include <cstdint>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// Rounds half away from zero to the decimals (more than 20 count as 20).
long double RoundFloat(long double Value, std::uint8_t Decimals);
// Cuts toward zero after the decimals (more than 20 count as 20).
long double TruncateFloat(long double Value, std::uint8_t Decimals);
// The whole part, cut toward zero; the decimals are not used.
long double FloorFloat(long double Value, std::uint8_t Decimals = 0);
// Value to the power Count by repeated multiplication: Count 0 gives 1; a
// Value of 0 or a Count of 1 gives Value.
long double PowerFloat(long double Value, unsigned Count);

// Rounds half away from zero to the decimals (more than 4 count as 4). Throws
// std::overflow_error when the rounded value leaves the fixed-point range.
TCurrency RoundCurr(TCurrency Value, std::uint8_t Decimals);
// Cuts toward zero after the decimals (more than 4 count as 4).
TCurrency TruncateCurr(TCurrency Value, std::uint8_t Decimals);
// The whole part, cut toward zero.
TCurrency FloorCurr(TCurrency Value);
// Value to the power Count, each product rounded to four decimals (halves to
// even): Count 0 gives 1; a Value of 0 or a Count of 1 gives Value. Throws
// std::overflow_error when a product leaves the fixed-point range.
TCurrency PowerCurr(TCurrency Value, unsigned Count);

// Low <= Value <= High, signed.
constexpr bool WithinBounds(std::int64_t Value, std::int64_t Low, std::int64_t High) {
  return Low <= Value && Value <= High;
}

}  // namespace vorlex
