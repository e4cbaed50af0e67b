/*
 * Turns stored values into index key bytes that a plain unsigned byte comparison puts in order.
 * PrepareDataForIndex picks the encoding by data type: numbers are loaded from the source and
 * handed to a Flip function, which writes them most significant byte first through StoreBigEndian.
 * BCD values become 64-bit fixed point on the way, and text is copied and padded. No state is kept
 * between calls, but a changed encoding would no longer match keys already written.
 */
#include "engine/foundation/types/index_keys.h"

#include <bit>
#include <cstring>
#include <limits>

#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

void StoreBigEndian(std::uint64_t Value, int Bytes, char* Dest) {
  for (int i = Bytes - 1; i >= 0; --i) {
    Dest[i] = static_cast<char>(Value & 0xFF);
    Value >>= 8;
  }
}

// Copied with memcpy because a value may start at any byte of a record, where a pointer cast would
// need alignment.
std::int32_t LoadInt32(const char* Source) {
  std::int32_t value;
  std::memcpy(&value, Source, sizeof value);
  return value;
}

std::int16_t LoadInt16(const char* Source) {
  std::int16_t value;
  std::memcpy(&value, Source, sizeof value);
  return value;
}

std::uint16_t LoadUInt16(const char* Source) {
  std::uint16_t value;
  std::memcpy(&value, Source, sizeof value);
  return value;
}

std::int64_t LoadInt64(const char* Source) {
  std::int64_t value;
  std::memcpy(&value, Source, sizeof value);
  return value;
}

double LoadDouble(const char* Source) {
  double value;
  std::memcpy(&value, Source, sizeof value);
  return value;
}

}  // namespace

void FlipIntegerBits(std::int32_t Value, char* Dest) {
  // Flipping the sign bit moves negatives below positives: -1 becomes 7F FF FF FF and 0 becomes 80
  // 00 00 00.
  StoreBigEndian(static_cast<std::uint32_t>(Value) ^ 0x80000000u, 4, Dest);
}

void FlipSmallIntBits(std::int16_t Value, char* Dest) {
  StoreBigEndian(static_cast<std::uint16_t>(Value) ^ 0x8000u, 2, Dest);
}

void FlipWordBits(std::uint16_t Value, char* Dest) {
  StoreBigEndian(Value, 2, Dest);
}

void FlipLargeIntBits(std::int64_t Value, char* Dest) {
  StoreBigEndian(static_cast<std::uint64_t>(Value) ^ 0x8000000000000000ull, 8, Dest);
}

void FlipCurrencyBits(std::int64_t Value, char* Dest) {
  FlipLargeIntBits(Value, Dest);
}

void FlipFloatBits(double Value, char* Dest) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(Value);
  // The comparison, not the sign bit, picks the branch, so -0.0 and 0.0 get the same key.
  // Negatives are inverted whole because a larger magnitude must sort earlier.
  if (Value >= 0) {
    bits |= 0x8000000000000000ull;
  } else {
    bits = ~bits;  // negative numbers and every NaN
  }
  StoreBigEndian(bits, 8, Dest);
}

std::int32_t FlipIntegerSign(std::int32_t Value) {
  // Subtracting as unsigned avoids signed overflow for the smallest value, which has no positive
  // counterpart.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(Value));
}

std::int64_t FlipCurrencySign(std::int64_t Value) {
  return static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(Value));
}

std::int32_t WrapIncInteger(std::int32_t Value) {
  return Value == std::numeric_limits<std::int32_t>::max() ? 1 : Value + 1;
}

std::int64_t BcdToKeyFixedPoint(const char* Bcd) {
  const int precision = static_cast<unsigned char>(Bcd[0]);
  const unsigned char signAndPlaces = static_cast<unsigned char>(Bcd[1]);
  const bool negative = (signAndPlaces & 0x80) != 0;
  const int places = signAndPlaces & 0x3F;
  const int digitCount = precision < 64 ? precision : 64;  // 32 digit bytes
  if (digitCount == 0) return 0;
  auto digit = [Bcd](int Index) {
    const unsigned char packed = static_cast<unsigned char>(Bcd[2 + Index / 2]);
    return (Index % 2 == 0) ? packed >> 4 : packed & 0x0F;
  };
  // The value times 10^4 is the first `kept` digits (with zeros appended when
  // kept exceeds the digit count), rounded by the digits that follow.
  const int kept = digitCount - places + 4;
  // Magnitudes above this no longer fit; 2^63 itself is allowed when negative.
  constexpr std::uint64_t limit = 0x8000000000000000ull;
  // Example: digits 12345 with 2 places (123.45) give kept = 5 - 2 + 4 = 7, so two zeros are
  // appended and the result is 1234500.
  std::uint64_t magnitude = 0;
  bool saturated = false;
  for (int i = 0; i < kept && !saturated; ++i) {
    const int d = i < digitCount ? digit(i) : 0;
    // Tests whether magnitude * 10 + d would exceed the limit without computing it, since the
    // product could wrap.
    if (magnitude > (limit - static_cast<std::uint64_t>(d)) / 10) {
      saturated = true;
    } else {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(d);
    }
  }
  // With kept below 0 the value is under a tenth of the last decimal place, so it stays 0 without
  // rounding.
  if (!saturated && kept >= 0 && kept < digitCount) {
    const int roundDigit = digit(kept);
    bool rest = false;
    for (int i = kept + 1; i < digitCount && !rest; ++i) rest = digit(i) != 0;
    // Ties go to the even neighbour: 1.23445 gives 12344, but 1.23455 gives 12346.
    const bool up = roundDigit > 5 || (roundDigit == 5 && (rest || (magnitude & 1) != 0));
    if (up) {
      if (magnitude == limit) {
        saturated = true;
      } else {
        ++magnitude;
      }
    }
  }
  if (saturated) magnitude = limit;
  if (negative) return static_cast<std::int64_t>(0ull - magnitude);
  // 2^63 fits only as a negative number, so a positive one is held one lower.
  if (magnitude >= limit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(magnitude);
}

void PrepareDataForIndex(std::uint8_t DataType, int PhysicalSize, const char* Source, char* Dest,
                         bool CaseInsensitive, int LocaleID) {
  char* key = Dest + 1;
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING: {
      if (PhysicalSize <= 0) return;
      // The key part is PhysicalSize bytes: the text, cut to the stored size if
      // it lacks its terminator there, then zeros.
      const void* end = std::memchr(Source, 0, static_cast<std::size_t>(PhysicalSize - 1));
      const std::size_t length =
          end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - Source)
                         : static_cast<std::size_t>(PhysicalSize - 1);
      std::memcpy(key, Source, length);
      // Without the zero fill, leftover bytes after the terminator would give equal texts
      // different keys.
      std::memset(key + length, 0, static_cast<std::size_t>(PhysicalSize) - length);
      if (CaseInsensitive) OSUpperString(LocaleID, key);
      return;
    }
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_TIME:
      FlipIntegerBits(LoadInt32(Source), key);
      return;
    // Read as unsigned, so any nonzero boolean, 0xFFFF included, sorts after false.
    case VORLEX_TYPE_BOOL:
    case VORLEX_TYPE_UINT16:
      FlipWordBits(LoadUInt16(Source), key);
      return;
    case VORLEX_TYPE_INT16:
      FlipSmallIntBits(LoadInt16(Source), key);
      return;
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP:
      FlipFloatBits(LoadDouble(Source), key);
      return;
    case VORLEX_TYPE_BCD:
      // Decimals past the fourth are rounded away: 1.00001 and 1.00002 share a key, so equal keys
      // do not prove equal values.
      FlipCurrencyBits(BcdToKeyFixedPoint(Source), key);
      return;
    case VORLEX_TYPE_INT64:
      FlipLargeIntBits(LoadInt64(Source), key);
      return;
    default:
      if (PhysicalSize > 0) std::memcpy(key, Source, static_cast<std::size_t>(PhysicalSize));
      return;
  }
}

}  // namespace vorlex
