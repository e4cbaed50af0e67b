/*
 * Converts between the 64-bit fixed-point value, which counts ten-thousandths, and the 34-byte
 * packed decimal form. Writing rounds or extends the digits to the wanted decimals and places them
 * from the right; reading unpacks them to characters and leaves scaling and range checks to
 * TryDecimalDigitsToCurr.
 */
#include "engine/foundation/literals/bcd.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace vorlex {

namespace {

constexpr int kMaxPlaces = 63;
constexpr int kMaxDigits = 64;

int DigitAt(const TBCD& Value, int Index) {
  const std::uint8_t Byte = Value.Fraction[Index / 2];
  return (Index % 2 == 0) ? (Byte >> 4) : (Byte & 0x0F);
}

void SetDigitAt(TBCD& Value, int Index, int Digit) {
  std::uint8_t& Byte = Value.Fraction[Index / 2];
  if (Index % 2 == 0)
    Byte = static_cast<std::uint8_t>((Byte & 0x0F) | (Digit << 4));
  else
    Byte = static_cast<std::uint8_t>((Byte & 0xF0) | Digit);
}

}  // namespace

TBCD BCDFromBytes(const void* Source) {
  TBCD Value;
  std::memcpy(&Value, Source, sizeof Value);
  return Value;
}

void BCDToBytes(const TBCD& Value, void* Dest) {
  std::memcpy(Dest, &Value, sizeof Value);
}

bool CurrToTBCD(TCurrency Value, std::uint8_t Decimals, TBCD& Result) {
  Result = TBCD{};
  if (Decimals > kMaxPlaces) return false;
  const bool Negative = Value < 0;
  std::uint64_t Magnitude = static_cast<std::uint64_t>(Value);
  // Negating as unsigned also works for the most negative value, whose magnitude does not fit the
  // signed type.
  if (Negative) Magnitude = 0 - Magnitude;
  if (Decimals < 4) {
    std::uint64_t Divisor = 1;
    for (int K = Decimals; K < 4; ++K) Divisor *= 10;
    const std::uint64_t Quotient = Magnitude / Divisor;
    const std::uint64_t Remainder = Magnitude % Divisor;
    const std::uint64_t Twice = Remainder * 2;
    // With two decimals 1.2350 is 12350: the divisor is 100, the quotient 123 and the remainder
    // 50, an exact half. As 123 is odd it becomes 124; 1.2450 stays at 124.
    const bool Up = Twice > Divisor || (Twice == Divisor && (Quotient & 1u) != 0);
    Magnitude = Quotient + (Up ? 1 : 0);
  }
  char Digits[24];
  int Count = 0;
  for (std::uint64_t Rest = Magnitude; Rest != 0; Rest /= 10)
    Digits[Count++] = static_cast<char>(Rest % 10);  // least significant first
  const int Zeros = Decimals > 4 ? Decimals - 4 : 0;
  // A value of 0 has no digits to place, so it passes with up to 63 decimals.
  if (Count > 0 && Count + Zeros > BCDWritePrecision) return false;

  Result.Precision = BCDWritePrecision;
  Result.SignSpecialPlaces = static_cast<std::uint8_t>(Decimals | (Negative ? 0x80 : 0));
  // For 1.5 with six decimals the five digits of 15000 end at place 29, and places 30 and 31
  // remain 0.
  int Place = BCDWritePrecision - 1 - Zeros;  // place of the last significant digit
  for (int K = 0; K < Count; ++K, --Place) SetDigitAt(Result, Place, Digits[K]);
  return true;
}

bool TryTBCDToCurr(const TBCD& Value, TCurrency& Result) {
  if (Value.Precision == 0) {
    Result = 0;
    return true;
  }
  // Keeps the loop within both Digits and the 64 half bytes of Fraction.
  if (Value.Precision > kMaxDigits) return false;
  char Digits[kMaxDigits];
  for (int K = 0; K < Value.Precision; ++K) {
    const int D = DigitAt(Value, K);
    if (D > 9) return false;
    Digits[K] = static_cast<char>('0' + D);
  }
  const bool Negative = (Value.SignSpecialPlaces & 0x80) != 0;
  const int Places = Value.SignSpecialPlaces & 0x3F;
  // The digits form a whole number scaled by the negative exponent: 124 with two places is 1.24.
  return TryDecimalDigitsToCurr(Negative, std::string_view(Digits, Value.Precision), -Places,
                                Result);
}

TCurrency TBCDToCurr(const TBCD& Value) {
  TCurrency Result = 0;
  if (!TryTBCDToCurr(Value, Result)) throw std::overflow_error("BCD value out of range");
  return Result;
}

std::string MakeBCDDisplayFormat(std::uint16_t Decimals) {
  std::string Format = "##############0";
  if (Decimals > 0) {
    Format.push_back('.');
    Format.append(Decimals, '0');
  }
  if (Format.size() > 255) Format.resize(255);
  return Format;
}

}  // namespace vorlex
