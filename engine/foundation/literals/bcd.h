// The stored form of BCD fields (34 bytes) and its conversion to and from the
// 64-bit fixed-point value. Byte 0 is the precision (digits held; 0 means the
// value 0), byte 1 the sign (bit 7) and places (bits 0-5), bytes 2-33 packed
// decimal digits, two per byte, high half first, right-aligned within the
// precision so that the last "places" digits are the decimals.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

struct TBCD {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};

  bool operator==(const TBCD&) const = default;
};
static_assert(sizeof(TBCD) == 34, "the stored BCD form is 34 bytes");

// Digits the engine writes (precision byte of every BCD value it makes).
inline constexpr std::uint8_t BCDWritePrecision = 32;

// The stored bytes of a BCD value and back (34 bytes each way).
TBCD BCDFromBytes(const void* Source);
void BCDToBytes(const TBCD& Value, void* Dest);

// Writes the value with the decimals (0-63): fewer than four rounds the
// value to them (halves to even), more appends zero digits. False, with the
// BCD value set to 0, when the digits do not fit the 32 places.
bool CurrToTBCD(TCurrency Value, std::uint8_t Decimals, TBCD& Result);
// Reads the digits of the precision as a whole number, negated by the sign
// bit, scaled to four decimals and rounded (halves to even). False when the
// value is beyond the fixed-point range or the form is damaged (a precision
// above 64 or a digit above 9).
bool TryTBCDToCurr(const TBCD& Value, TCurrency& Result);
// As above; throws std::overflow_error when TryTBCDToCurr fails.
TCurrency TBCDToCurr(const TBCD& Value);

// "##############0", then "." and Decimals zeros when Decimals is above 0
// (cut to 255 characters).
std::string MakeBCDDisplayFormat(std::uint16_t Decimals);

}  // namespace vorlex
