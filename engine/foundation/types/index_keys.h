// Order-preserving key encodings: each value becomes bytes whose plain unsigned
// byte order (first byte first) is the order of the values, so index pages can
// compare keys with a byte comparison. Also the small integer helpers the
// engine's counters and the SQL engine share.
#pragma once

#include <cstdint>

#include "engine/foundation/types/field_types.h"

namespace vorlex {

// 4 bytes, most significant first, sign bit flipped.
void FlipIntegerBits(std::int32_t Value, char* Dest);
// 2 bytes, most significant first, sign bit flipped.
void FlipSmallIntBits(std::int16_t Value, char* Dest);
// 2 bytes, most significant first.
void FlipWordBits(std::uint16_t Value, char* Dest);
// 8 bytes, most significant first, sign bit flipped.
void FlipLargeIntBits(std::int64_t Value, char* Dest);
// A 64-bit fixed-point value (ten-thousandths) as FlipLargeIntBits.
void FlipCurrencyBits(std::int64_t Value, char* Dest);
// 8 bytes of the IEEE 754 double, most significant first: for Value >= 0
// (including -0.0) the first byte gets its top bit set; a negative value or
// any NaN has all 8 bytes inverted.
void FlipFloatBits(double Value, char* Dest);

// -Value (the wrap of the smallest value is kept as it is).
std::int32_t FlipIntegerSign(std::int32_t Value);
std::int64_t FlipCurrencySign(std::int64_t Value);

// Value + 1, but the largest 32-bit value gives 1: counters that must stay
// positive.
std::int32_t WrapIncInteger(std::int32_t Value);

// The stored 34-byte BCD value as 64-bit fixed point with four decimals,
// rounded half to even; values beyond the 64-bit range are held at its ends so
// that key order stays the order of the values.
std::int64_t BcdToKeyFixedPoint(const char* Bcd);

// Writes the key part of the value at Source to Dest + 1 (Dest[0] is the
// caller's has-value byte). The key part is IndexedFieldSize bytes. A string
// is copied up to its terminating zero but never beyond the field's stored
// size, always terminated and zero-filled; with CaseInsensitive the copy (not
// the source) is upper-cased by the locale.
void PrepareDataForIndex(std::uint8_t DataType, int PhysicalSize, const char* Source, char* Dest,
                         bool CaseInsensitive, int LocaleID);

// The same for a field definition record (members DataType, PhysicalSize).
template <class TDefinition>
void PrepareDataForIndex(const TDefinition* Def, const char* Source, char* Dest,
                         bool CaseInsensitive, int LocaleID) {
  PrepareDataForIndex(Def->DataType, Def->PhysicalSize, Source, Dest, CaseInsensitive, LocaleID);
}

}  // namespace vorlex
