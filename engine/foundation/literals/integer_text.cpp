/*
 * One reader serves both widths. It gathers digits in an unsigned 64-bit number and tests for
 * overflow before taking in each digit, so nothing wraps. The caller's value is written only when
 * the whole text has been accepted.
 */
#include "engine/foundation/literals/integer_text.h"

#include <limits>

namespace vorlex {

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Reads the text as an integer of Bits bits (32 or 64) into a 64-bit value.
bool ReadInteger(std::string_view Text, int Bits, std::int64_t& Value) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  if (I == Text.size()) return false;

  const std::uint64_t BitMask =
      Bits == 64 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFull;
  bool Hex = false;
  // The prefix is looked for before the sign, so a signed hexadecimal text such as "-$1F" goes to
  // the decimal branch and fails at the "$".
  if (Text[I] == '$' || Text[I] == 'x' || Text[I] == 'X') {
    Hex = true;
    ++I;
  } else if (Text[I] == '0' && I + 1 < Text.size() && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }

  if (Hex) {
    if (I == Text.size()) return false;
    std::uint64_t Bits64 = 0;
    for (; I < Text.size(); ++I) {
      const int D = HexDigit(Text[I]);
      if (D < 0) return false;
      // Tests the value, not the number of digits: one more digit fits only while the top four
      // bits are free. Leading zeros are therefore harmless, and "$00000000FF" is a valid 32-bit
      // text.
      if (Bits64 > (BitMask >> 4)) return false;
      Bits64 = (Bits64 << 4) | static_cast<std::uint64_t>(D);
    }
    // Narrowing first lets bit 31 act as the sign, so "$80000000" becomes -2147483648.
    if (Bits == 32)
      Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(Bits64));
    else
      Value = static_cast<std::int64_t>(Bits64);
    return true;
  }

  bool Negative = false;
  if (Text[I] == '+' || Text[I] == '-') {
    Negative = Text[I] == '-';
    ++I;
  }
  if (I == Text.size()) return false;
  // Magnitude limit: 2^(Bits-1) - 1 for positive values, 2^(Bits-1) for negative.
  const std::uint64_t Limit = (std::uint64_t{1} << (Bits - 1)) - (Negative ? 0 : 1);
  std::uint64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C < '0' || C > '9') return false;
    const auto D = static_cast<std::uint64_t>(C - '0');
    // Rearranged so that the test itself cannot overflow. With limit 2147483647 and 214748364 read
    // so far, a 7 passes and an 8 fails; the negative limit lets the 8 through.
    if (Magnitude > (Limit - D) / 10) return false;
    Magnitude = Magnitude * 10 + D;
  }
  // Negating while still unsigned avoids signed overflow for the lowest value.
  Value =
      Negative ? static_cast<std::int64_t>(0 - Magnitude) : static_cast<std::int64_t>(Magnitude);
  return true;
}

}  // namespace

bool TryReadInteger32(std::string_view Text, std::int32_t& Value) {
  std::int64_t V = 0;
  if (!ReadInteger(Text, 32, V)) return false;
  Value = static_cast<std::int32_t>(V);
  return true;
}

bool TryReadInteger64(std::string_view Text, std::int64_t& Value) {
  return ReadInteger(Text, 64, Value);
}

}  // namespace vorlex
