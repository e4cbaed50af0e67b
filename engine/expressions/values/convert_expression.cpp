#include "engine/expressions/values/convert_expression.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/expressions/values/value_bytes.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/number_text.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_clock.h"

namespace vorlex {

namespace {

using namespace value_bytes;
using Byte = unsigned char;

// Date, time, timestamp, boolean and float texts are read as short strings.
constexpr std::size_t kShortTextLength = 255;
// The timestamp that a text which is not a timestamp converts to: 1899-12-30.
constexpr double kFailedTimeStamp = static_cast<double>(DateDelta) * MSecsPerDay;
// Whole units that fit a fixed-point value with four decimals.
constexpr std::int64_t kMaxCurrUnits = INT64_MAX / CurrencyScale;
constexpr std::int64_t kMinCurrUnits = INT64_MIN / CurrencyScale;
// 2^63 as a double: the first value beyond the 64-bit integers.
constexpr double kTwoPow63 = 9223372036854775808.0;

static_assert(sizeof(TBCD) == VORLEX_BCD_SIZE, "a BCD value converts in its stored form");

// Bytes of the stored form of a fixed-size type; 0 for the others.
std::size_t NaturalSize(std::uint8_t Type) {
  return static_cast<std::size_t>(FixedTypeSize(Type));
}

// The destination being built: a local of the destination type's stored
// size, of which DestSize bytes reach the buffer (the leading bytes when
// DestSize is smaller; zeros after them when it is larger).
class TDestination {
 public:
  TDestination(Byte* Buffer, std::uint16_t DestSize) : FBuffer(Buffer), FDestSize(DestSize) {}

  // Stores a fixed-size value of Type built in Local and answers Result.
  bool Store(std::uint8_t Type, const Byte* Local, bool Result) const {
    const std::size_t Count = std::min<std::size_t>(NaturalSize(Type), FDestSize);
    std::memcpy(FBuffer, Local, Count);
    std::memset(FBuffer + Count, 0, FDestSize - Count);
    return Result;
  }

  bool StoreInteger(std::uint8_t Type, std::int64_t Value, bool Result = true) const {
    Byte Local[8];
    WriteUnsigned(Local, static_cast<std::uint64_t>(Value), 8);
    return Store(Type, Local, Result);
  }

  bool StoreDouble(double Value, bool Result = true) const {
    Byte Local[8];
    WriteDouble(Local, Value);
    return Store(VORLEX_TYPE_FLOAT, Local, Result);
  }

  // A boolean written by the converter: 0xFFFF for true.
  bool StoreFlag(bool Value, bool Result = true) const {
    return StoreInteger(VORLEX_TYPE_BOOL, Value ? 0xFFFF : 0, Result);
  }

  // The fixed-point value as BCD with the decimals; zeros and false when it
  // does not fit.
  bool StoreBCD(TCurrency Value, std::uint8_t Decimals) const {
    TBCD Result;
    if (!CurrToTBCD(Value, Decimals, Result)) return Fail();
    Byte Local[sizeof(TBCD)];
    BCDToBytes(Result, Local);
    return Store(VORLEX_TYPE_BCD, Local, true);
  }

  // A text destination: the whole text with its terminator, zeros after it
  // up to DestSize.
  bool StoreText(const std::string& Text, bool Result = true) const {
    const std::size_t Count = Text.size() + 1;
    if (Count < FDestSize) std::memset(FBuffer + Count, 0, FDestSize - Count);
    std::memcpy(FBuffer, Text.c_str(), Count);
    return Result;
  }

  // Bytes destinations take min(SourceSize, DestSize) bytes of the source's
  // raw image, which is already in place; the rest of DestSize is zeroed.
  bool StoreRawImage(std::uint16_t SourceSize) const {
    if (SourceSize < FDestSize) std::memset(FBuffer + SourceSize, 0, FDestSize - SourceSize);
    return true;
  }

  // A pair that cannot convert, or a value that does not fit: zeros.
  bool Fail() const {
    std::memset(FBuffer, 0, FDestSize);
    return false;
  }

 private:
  Byte* FBuffer;
  std::uint16_t FDestSize;
};

// The source value of a fixed-size type, read from the first SourceSize
// bytes (at most the type's stored size; missing bytes count as zero).
std::int64_t ReadSourceInteger(std::uint8_t Type, const Byte* Buffer, std::uint16_t SourceSize) {
  const std::size_t Count = std::min<std::size_t>(NaturalSize(Type), SourceSize);
  if (Type == VORLEX_TYPE_UINT16 || Type == VORLEX_TYPE_BOOL || Count < NaturalSize(Type))
    return static_cast<std::int64_t>(ReadUnsigned(Buffer, Count));
  return ReadSigned(Buffer, Count);
}

double ReadSourceDouble(const Byte* Buffer, std::uint16_t SourceSize) {
  Byte Local[8] = {};
  std::memcpy(Local, Buffer, std::min<std::size_t>(8, SourceSize));
  return ReadDouble(Local);
}

TBCD ReadSourceBCD(const Byte* Buffer, std::uint16_t SourceSize) {
  Byte Local[sizeof(TBCD)] = {};
  std::memcpy(Local, Buffer, std::min<std::size_t>(sizeof Local, SourceSize));
  return BCDFromBytes(Local);
}

// Whether a BCD value is not zero, read from its digits so that a value
// beyond the fixed-point range still counts; false for a damaged form.
bool TryBCDIsNonZero(const TBCD& Value, bool& NonZero) {
  NonZero = false;
  if (Value.Precision > 2 * sizeof Value.Fraction) return false;
  for (int K = 0; K < Value.Precision; ++K) {
    const Byte Pair = Value.Fraction[K / 2];
    const int Digit = (K % 2 == 0) ? (Pair >> 4) : (Pair & 0x0F);
    if (Digit > 9) return false;
    if (Digit != 0) NonZero = true;
  }
  return true;
}

char UserDecimalSeparator() {
  return CurrentLocaleSettings()->DecimalSeparator;
}

// --- String source ---------------------------------------------------------

bool ConvertFromString(Byte* Buffer, std::uint16_t SourceSize, std::uint8_t DestType,
                       const TDestination& Dest, std::uint8_t DestScale) {
  const char* Chars = reinterpret_cast<const char*>(Buffer);
  const std::string Text(Chars, strnlen(Chars, SourceSize));
  const std::string_view Short =
      std::string_view(Text).substr(0, std::min(Text.size(), kShortTextLength));

  switch (DestType) {
    case VORLEX_TYPE_DATE: {
      TDateTime Value = 0;
      TTimeStamp Stamp;
      const bool Ok = TryStrToAnsiDate(Short, Value) && TryDateTimeToTimeStamp(Value, Stamp);
      return Dest.StoreInteger(VORLEX_TYPE_DATE, Ok ? Stamp.Date : DateDelta, Ok);
    }
    case VORLEX_TYPE_TIME: {
      TDateTime Value = 0;
      TTimeStamp Stamp;
      const bool Ok = TryStrToAnsiTime(Short, Value) && TryDateTimeToTimeStamp(Value, Stamp);
      return Dest.StoreInteger(VORLEX_TYPE_TIME, Ok ? Stamp.Time : 0, Ok);
    }
    case VORLEX_TYPE_TIMESTAMP: {
      TDateTime Value = 0;
      TTimeStamp Stamp;
      const bool Ok = TryStrToAnsiDateTime(Short, Value) && TryDateTimeToTimeStamp(Value, Stamp);
      Byte Local[8];
      WriteDouble(Local, Ok ? TimeStampToMSecs(Stamp) : kFailedTimeStamp);
      return Dest.Store(VORLEX_TYPE_TIMESTAMP, Local, Ok);
    }
    case VORLEX_TYPE_BOOL: {
      bool Value = false;
      const bool Ok = TryStrToAnsiBoolean(Short, Value);
      return Dest.StoreInteger(VORLEX_TYPE_BOOL, Ok && Value ? 1 : 0, Ok);
    }
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16: {
      // Read as 32 bits and stored in the destination's width unchecked.
      std::int32_t Value = 0;
      const bool Ok = TryReadInteger32(Text, Value);
      return Dest.StoreInteger(DestType, Ok ? Value : 0, Ok);
    }
    case VORLEX_TYPE_INT64: {
      std::int64_t Value = 0;
      const bool Ok = TryReadInteger64(Text, Value);
      return Dest.StoreInteger(DestType, Ok ? Value : 0, Ok);
    }
    case VORLEX_TYPE_FLOAT: {
      double Value = 0;
      const bool Ok = TryStrToAnsiFloat(Short, Value);
      return Dest.StoreDouble(Ok ? Value : 0.0, Ok);
    }
    case VORLEX_TYPE_BCD: {
      // The user's decimal separator, as the platform's currency reading has it.
      TCurrency Value = 0;
      if (!TryTextToCurr(Text, UserDecimalSeparator(), Value)) return Dest.Fail();
      return Dest.StoreBCD(Value, DestScale);
    }
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      // The text zero-padded to SourceSize is the raw image.
      std::memset(Buffer + Text.size(), 0, SourceSize - Text.size());
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

// --- Date, time and timestamp sources ---------------------------------------

bool ConvertFromDate(std::int64_t Day, std::uint16_t SourceSize, std::uint8_t DestType,
                     const TDestination& Dest) {
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING: {
      std::string Text;
      if (Day >= MinDayNumber && Day <= MaxDayNumber)
        Text = AnsiDateToStr(TimeStampToDateTime({static_cast<std::int32_t>(Day), 0}));
      return Dest.StoreText(Text, !Text.empty());
    }
    case VORLEX_TYPE_TIMESTAMP: {
      Byte Local[8];
      WriteDouble(Local, static_cast<double>(Day * MSecsPerDay));
      return Dest.Store(VORLEX_TYPE_TIMESTAMP, Local, true);
    }
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

bool ConvertFromTime(std::int64_t MSecs, std::uint16_t SourceSize, std::uint8_t DestType,
                     const TDestination& Dest) {
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING: {
      // The time of day placed on a date; only the time is written.
      std::string Text;
      if (MSecs >= 0 && MSecs < MSecsPerDay)
        Text =
            AnsiTimeToStr(TimeStampToDateTime({DateDelta, static_cast<std::int32_t>(MSecs)}), true);
      return Dest.StoreText(Text, !Text.empty());
    }
    case VORLEX_TYPE_TIMESTAMP: {
      // A time alone becomes that time of today's local date.
      const TTimeStamp Today = DateTimeToTimeStamp(OSLocalDateTime());
      Byte Local[8];
      WriteDouble(Local, static_cast<double>(Today.Date * MSecsPerDay + MSecs));
      return Dest.Store(VORLEX_TYPE_TIMESTAMP, Local, true);
    }
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

bool ConvertFromTimeStamp(double MSecs, std::uint16_t SourceSize, std::uint8_t DestType,
                          const TDestination& Dest) {
  // Whole milliseconds (ties to even), split into day number and time.
  TTimeStamp Stamp;
  const bool Ok = TryMSecsToTimeStamp(MSecs, Stamp);
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING: {
      std::string Text;
      if (Ok && Stamp.Time >= 0) Text = AnsiDateTimeToStr(TimeStampToDateTime(Stamp), true);
      return Dest.StoreText(Text, !Text.empty());
    }
    case VORLEX_TYPE_DATE:
      return Dest.StoreInteger(VORLEX_TYPE_DATE, Ok ? Stamp.Date : 0, Ok);
    case VORLEX_TYPE_TIME:
      return Dest.StoreInteger(VORLEX_TYPE_TIME, Ok ? Stamp.Time : 0, Ok);
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

// --- Boolean and integer sources -------------------------------------------

bool ConvertFromBoolean(bool Value, std::uint16_t SourceSize, std::uint8_t DestType,
                        const TDestination& Dest, std::uint8_t DestScale) {
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING:
      return Dest.StoreText(AnsiBooleanToStr(Value));
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      return Dest.StoreInteger(DestType, Value ? 1 : 0);
    case VORLEX_TYPE_FLOAT:
      return Dest.StoreDouble(Value ? 1.0 : 0.0);
    case VORLEX_TYPE_BCD:
      return Dest.StoreBCD(Value ? CurrencyScale : 0, DestScale);
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

bool ConvertFromInteger(std::int64_t Value, std::uint16_t SourceSize, std::uint8_t DestType,
                        const TDestination& Dest, std::uint8_t DestScale) {
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING:
      return Dest.StoreText(std::to_string(Value));
    case VORLEX_TYPE_BOOL:
      return Dest.StoreFlag(Value != 0);
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      return Dest.StoreInteger(DestType, Value);
    case VORLEX_TYPE_FLOAT:
      return Dest.StoreDouble(static_cast<double>(Value));
    case VORLEX_TYPE_BCD:
      if (Value > kMaxCurrUnits || Value < kMinCurrUnits) return Dest.Fail();
      return Dest.StoreBCD(Value * CurrencyScale, DestScale);
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

// --- Float and BCD sources --------------------------------------------------

bool ConvertFromFloat(double Value, std::uint16_t SourceSize, std::uint8_t DestType,
                      const TDestination& Dest, std::uint8_t DestScale) {
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING:
      return Dest.StoreText(AnsiFloatToStr(Value));
    case VORLEX_TYPE_BOOL:
      return Dest.StoreFlag(Value != 0.0);
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64: {
      // Truncated toward zero; beyond the 64-bit range (and NaN) it fails.
      const bool Ok = Value >= -kTwoPow63 && Value < kTwoPow63;
      return Dest.StoreInteger(DestType, Ok ? static_cast<std::int64_t>(std::trunc(Value)) : 0, Ok);
    }
    case VORLEX_TYPE_BCD: {
      // Ten-thousandths, rounded to nearest with ties to even; the product is
      // taken in extended precision so that it is exact for ordinary values.
      const long double Units = std::nearbyint(static_cast<long double>(Value) * CurrencyScale);
      if (!(Units >= -static_cast<long double>(kTwoPow63) &&
            Units < static_cast<long double>(kTwoPow63)))
        return Dest.Fail();
      return Dest.StoreBCD(static_cast<TCurrency>(Units), DestScale);
    }
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

double CurrToDouble(TCurrency Value) {
  constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
  if (Value > -kExactInDouble && Value < kExactInDouble)
    return static_cast<double>(Value) / CurrencyScale;  // one correctly rounded step
  return static_cast<double>(static_cast<long double>(Value) / CurrencyScale);
}

bool ConvertFromBCD(const TBCD& Source, std::uint16_t SourceSize, std::uint8_t DestType,
                    const TDestination& Dest) {
  TCurrency Value = 0;
  const bool Ok = TryTBCDToCurr(Source, Value);
  switch (DestType) {
    case VORLEX_TYPE_ZSTRING:
      return Dest.StoreText(Ok ? CurrToText(Value, UserDecimalSeparator()) : std::string(), Ok);
    case VORLEX_TYPE_BOOL: {
      bool NonZero = false;
      const bool Sound = TryBCDIsNonZero(Source, NonZero);
      return Dest.StoreFlag(NonZero, Sound);
    }
    case VORLEX_TYPE_FLOAT:
      return Dest.StoreDouble(Ok ? CurrToDouble(Value) : 0.0, Ok);
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      return Dest.StoreInteger(DestType, Ok ? Value / CurrencyScale : 0, Ok);
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return Dest.StoreRawImage(SourceSize);
    default:
      return Dest.Fail();
  }
}

// --- Bytes sources -----------------------------------------------------------

bool ConvertFromBytes(Byte* Buffer, std::uint16_t SourceSize, std::uint8_t DestType,
                      std::uint16_t DestSize, const TDestination& Dest) {
  if (DestType == VORLEX_TYPE_BLOB) return Dest.Fail();
  // The bytes are taken as the destination's image as they stand; what lies
  // past them in the destination is zeroed rather than left to the caller's
  // buffer. A text keeps a terminator inside DestSize even when the bytes
  // filled all of it.
  if (DestSize > 0 &&
      (DestSize < SourceSize || (DestType == VORLEX_TYPE_ZSTRING && DestSize == SourceSize)))
    Buffer[DestSize - 1] = 0;
  return Dest.StoreRawImage(SourceSize);
}

}  // namespace

bool ConvertExpression(std::uint8_t SourceType, std::uint16_t SourceSize,
                       std::uint8_t /*SourceScale*/, std::uint8_t DestType, std::uint16_t DestSize,
                       std::uint8_t DestScale, void* Buffer) {
  Byte* Bytes = static_cast<Byte*>(Buffer);
  if (SourceType == DestType) {
    // Nothing converts; only a string is cut to the smaller size.
    if (SourceType == VORLEX_TYPE_ZSTRING && DestSize > 0 && DestSize < SourceSize)
      Bytes[DestSize - 1] = 0;
    return true;
  }

  const TDestination Dest(Bytes, DestSize);
  switch (SourceType) {
    case VORLEX_TYPE_ZSTRING:
      return ConvertFromString(Bytes, SourceSize, DestType, Dest, DestScale);
    case VORLEX_TYPE_DATE:
      return ConvertFromDate(ReadSourceInteger(VORLEX_TYPE_INT32, Bytes, SourceSize), SourceSize,
                             DestType, Dest);
    case VORLEX_TYPE_TIME:
      return ConvertFromTime(ReadSourceInteger(VORLEX_TYPE_INT32, Bytes, SourceSize), SourceSize,
                             DestType, Dest);
    case VORLEX_TYPE_TIMESTAMP:
      return ConvertFromTimeStamp(ReadSourceDouble(Bytes, SourceSize), SourceSize, DestType, Dest);
    case VORLEX_TYPE_BOOL:
      return ConvertFromBoolean(ReadSourceInteger(VORLEX_TYPE_BOOL, Bytes, SourceSize) != 0,
                                SourceSize, DestType, Dest, DestScale);
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
      return ConvertFromInteger(ReadSourceInteger(SourceType, Bytes, SourceSize), SourceSize,
                                DestType, Dest, DestScale);
    case VORLEX_TYPE_FLOAT:
      return ConvertFromFloat(ReadSourceDouble(Bytes, SourceSize), SourceSize, DestType, Dest,
                              DestScale);
    case VORLEX_TYPE_BCD:
      return ConvertFromBCD(ReadSourceBCD(Bytes, SourceSize), SourceSize, DestType, Dest);
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return ConvertFromBytes(Bytes, SourceSize, DestType, DestSize, Dest);
    default:
      // BLOBs and the codes without conversions stay as they are.
      return true;
  }
}

}  // namespace vorlex
