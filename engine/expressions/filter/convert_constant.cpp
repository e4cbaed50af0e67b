// The narrowing rules of filter constants.
#include "engine/expressions/filter/convert_constant.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/expressions/filter/constant_values.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

namespace vb = value_bytes;
using constant_values::IntegerOf;
using constant_values::IsIntegerType;

// Converts one stored number into the byte layout of another type and reports when a bound had to
// stand in for the value. ConvertConstant picks the rule by destination type; integer destinations
// share WholeOf, which reads the source and bounds it, while dates, timestamps, floats and BCD
// have a writer each. BCD passes through TCurrency, a 64-bit whole number of 1/CurrencyScale
// units. Saturated tells of range only: a fraction cut off on the way is not reported, so a caller
// that needs exactness must compare the result itself.
constexpr long double MSecsPerDay = 86400000.0L;

const unsigned char* Bytes(const void* P) {
  return static_cast<const unsigned char*>(P);
}

// A bounded whole number: the value (or the bound it passed) and whether it
// was bounded.
struct TBounded {
  std::int64_t Value = 0;
  bool Saturated = false;
};

// For a 16-bit destination, 40,000 comes back as 32,767 with the flag set, and 32,767 comes back
// unflagged.
TBounded Bound(std::int64_t Value, std::int64_t Low, std::int64_t High) {
  if (Value < Low) return {Low, true};
  if (Value > High) return {High, true};
  return {Value, false};
}

// A float cut toward zero and bounded; NaN counts as 0, saturated.
TBounded BoundFloat(long double Value, std::int64_t Low, std::int64_t High) {
  if (std::isnan(Value)) return {0, true};
  // Cutting comes before the range test, so 32,767.9 still fits 16 bits as 32,767 and is not
  // flagged.
  const long double Whole = std::truncl(Value);
  // The tests must precede the cast below, because converting a float outside the integer's range
  // is undefined behaviour.
  if (Whole < static_cast<long double>(Low)) return {Low, true};
  if (Whole > static_cast<long double>(High)) return {High, true};
  return {static_cast<std::int64_t>(Whole), false};
}

// The source as a whole number for an integer destination of the range
// Low..High: integers as they are, float and BCD truncated toward zero.
// Empty for a source type without an integer rule.
std::optional<TBounded> WholeOf(std::uint8_t Type, const void* Source, std::int64_t Low,
                                std::int64_t High) {
  // Any nonzero pattern counts as 1, and no bounding is needed since 0 and 1 fit every integer
  // destination.
  if (Type == VORLEX_TYPE_BOOL) return TBounded{vb::ReadUnsigned(Bytes(Source), 2) != 0 ? 1 : 0};
  if (IsIntegerType(Type)) return Bound(IntegerOf(Type, Source), Low, High);
  if (Type == VORLEX_TYPE_FLOAT) return BoundFloat(constant_values::DoubleOf(Source), Low, High);
  if (Type == VORLEX_TYPE_BCD) {
    TCurrency Value = 0;
    // A BCD that does not fit TCurrency yields 0 and is flagged, whichever side it overflowed on.
    if (!TryTBCDToCurr(BCDFromBytes(Source), Value)) return TBounded{0, true};
    // Integer division cuts toward zero: -2.5 is held as -25,000 and gives -2.
    return Bound(Value / CurrencyScale, Low, High);
  }
  return std::nullopt;
}

// Saturated is only ever set here, never cleared, so a flag raised earlier by ToBCD survives. When
// the value cannot be stored at this scale, a default TBCD is written, so Dest is filled either
// way.
void WriteBCD(TCurrency Value, std::uint8_t Scale, void* Dest, bool& Saturated) {
  TBCD Stored;
  if (!CurrToTBCD(Value, Scale, Stored)) {
    Saturated = true;
    Stored = TBCD{};
  }
  BCDToBytes(Stored, Dest);
}

void ToBCD(std::uint8_t Type, const void* Source, std::uint8_t Scale, void* Dest, bool& Saturated) {
  constexpr TCurrency Max = std::numeric_limits<TCurrency>::max();
  constexpr TCurrency Min = std::numeric_limits<TCurrency>::min();
  if (IsIntegerType(Type)) {
    const std::int64_t Value = IntegerOf(Type, Source);
    // The limit is divided instead of multiplying the value, since the product could overflow: the
    // largest integer that passes is 922,337,203,685,477.
    if (Value > Max / CurrencyScale) {
      Saturated = true;
      WriteBCD(Max, Scale, Dest, Saturated);
    } else if (Value < Min / CurrencyScale) {
      Saturated = true;
      WriteBCD(Min, Scale, Dest, Saturated);
    } else {
      WriteBCD(Value * CurrencyScale, Scale, Dest, Saturated);
    }
  } else if (Type == VORLEX_TYPE_FLOAT) {
    // nearbyint rounds to nearest with ties to even in the default mode.
    const long double Scaled =
        std::nearbyint(static_cast<long double>(constant_values::DoubleOf(Source)) * CurrencyScale);
    // Rounding is already done, so BoundFloat only bounds here. For example 0.03125 scales to
    // 312.5, rounds to the even 312 and is stored as 0.0312 if the scale keeps four decimals.
    const TBounded Fixed = BoundFloat(Scaled, Min, Max);
    Saturated = Saturated || Fixed.Saturated;
    WriteBCD(Fixed.Value, Scale, Dest, Saturated);
  }
}

void ToFloat(std::uint8_t Type, const void* Source, void* Dest) {
  auto* Out = static_cast<unsigned char*>(Dest);
  if (IsIntegerType(Type)) {
    vb::WriteDouble(Out, static_cast<double>(IntegerOf(Type, Source)));
  } else if (Type == VORLEX_TYPE_BCD) {
    // The fixed-point number is divided as long double and narrowed afterwards, so 12,345 becomes
    // 1.2345 instead of being cut to 1 by integer division.
    TCurrency Value = 0;
    if (TryTBCDToCurr(BCDFromBytes(Source), Value))
      vb::WriteDouble(Out, static_cast<double>(static_cast<long double>(Value) / CurrencyScale));
    else
      vb::WriteDouble(Out, 0.0);
  }
}

void ToDate(std::uint8_t Type, const void* Source, void* Dest, bool& Saturated) {
  if (Type != VORLEX_TYPE_TIMESTAMP) return;
  const long double MSecs =
      std::nearbyint(static_cast<long double>(constant_values::DoubleOf(Source)));
  // Floor, not truncation, keeps times before day 0 on their own day: -1 millisecond belongs to
  // day -1, where truncation would give day 0.
  const TBounded Day =
      BoundFloat(std::floor(MSecs / MSecsPerDay), std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max());
  Saturated = Day.Saturated;
  vb::WriteUnsigned(static_cast<unsigned char*>(Dest), static_cast<std::uint64_t>(Day.Value), 4);
}

void ToTimeStamp(std::uint8_t Type, const void* Source, void* Dest) {
  if (Type != VORLEX_TYPE_DATE) return;
  // The day is read as signed, so days before day 0 give negative milliseconds; day 2 gives
  // 172,800,000.
  const auto Day = static_cast<double>(vb::ReadSigned(Bytes(Source), 4));
  vb::WriteDouble(static_cast<unsigned char*>(Dest), Day * static_cast<double>(MSecsPerDay));
}

}  // namespace

void ConvertConstant(std::uint8_t SourceType, const void* Source, std::uint8_t DestType,
                     std::uint8_t DestScale, void* Dest, bool& Saturated) {
  // Cleared first because the BCD path only adds to the flag and several branches never touch it.
  Saturated = false;
  auto* Out = static_cast<unsigned char*>(Dest);
  // When WholeOf has no rule for the source type, neither Dest nor Saturated is touched. Writing
  // through the unsigned cast keeps the low Size bytes, which hold a negative value in two's
  // complement.
  const auto WriteWhole = [&](std::int64_t Low, std::int64_t High, std::size_t Size) {
    if (const auto Whole = WholeOf(SourceType, Source, Low, High)) {
      vb::WriteUnsigned(Out, static_cast<std::uint64_t>(Whole->Value), Size);
      Saturated = Whole->Saturated;
    }
  };
  switch (DestType) {
    case VORLEX_TYPE_DATE:
      ToDate(SourceType, Source, Dest, Saturated);
      break;
    case VORLEX_TYPE_TIMESTAMP:
      ToTimeStamp(SourceType, Source, Dest);
      break;
    case VORLEX_TYPE_BOOL:
      if (IsIntegerType(SourceType)) vb::WriteUnsigned(Out, IntegerOf(SourceType, Source) != 0, 2);
      break;
    case VORLEX_TYPE_INT16:
      WriteWhole(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(),
                 2);
      break;
    case VORLEX_TYPE_INT32:
      WriteWhole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                 4);
      break;
    case VORLEX_TYPE_UINT16:
      // This case must come before WriteWhole, which would bound -1 to 0 and flag it.
      if (SourceType == VORLEX_TYPE_INT16) {
        // The same 16 bits: -1 becomes 65,535.
        std::memcpy(Out, Source, 2);
        break;
      }
      WriteWhole(0, std::numeric_limits<std::uint16_t>::max(), 2);
      break;
    case VORLEX_TYPE_INT64:
      WriteWhole(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                 8);
      break;
    case VORLEX_TYPE_FLOAT:
      ToFloat(SourceType, Source, Dest);
      break;
    case VORLEX_TYPE_BCD:
      ToBCD(SourceType, Source, DestScale, Dest, Saturated);
      break;
    default:
      break;
  }
}

}  // namespace vorlex
