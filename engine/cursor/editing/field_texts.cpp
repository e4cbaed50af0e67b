/*
 * Turns definition texts into typed values, raising a conversion error that quotes the text when
 * it does not fit. Moments first try the clock keywords and then the literal parser of the type;
 * numbers go through a parser that reports success, followed by a range or precision test where
 * one applies.
 */
#include "engine/cursor/editing/field_texts.h"

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/convert_error.h"
#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/literal_text.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

constexpr std::string_view SInvalidInteger = "'%s' is not a valid integer value";
constexpr std::string_view SInvalidBCD = "'%s' is not a valid BCD value";

// The keyword's moment, or false when Text is no keyword the type takes.
bool TryReadKeyword(std::string_view Text, std::uint8_t DataType, TTimeStamp& Stamp) {
  const bool Date = EqualsIgnoringCase(Text, "CURRENT_DATE");
  const bool Time = EqualsIgnoringCase(Text, "CURRENT_TIME");
  const bool Now = EqualsIgnoringCase(Text, "CURRENT_TIMESTAMP");
  // A keyword of another type is not taken: CURRENT_TIME for a date gives false here and goes on
  // to the date literal parser.
  const bool Taken = DataType == VORLEX_TYPE_DATE        ? Date
                     : DataType == VORLEX_TYPE_TIME      ? Time
                     : DataType == VORLEX_TYPE_TIMESTAMP ? Date || Time || Now
                                                         : false;
  if (!Taken) return false;
  Stamp = DateTimeToTimeStamp(OSLocalDateTime());
  // The clock gives both halves of the moment, so the half that the keyword does not name is
  // overwritten: the time with midnight, the date with day 0.
  if (Date) Stamp.Time = 0;
  if (Time) Stamp.Date = DateDelta;
  return true;
}

}  // namespace

TTimeStamp ReadMomentText(std::string_view Text, std::uint8_t DataType) {
  TTimeStamp Stamp;
  if (TryReadKeyword(Text, DataType, Stamp)) return Stamp;
  TDateTime Value = 0;
  switch (DataType) {
    case VORLEX_TYPE_DATE:
      Value = StrToAnsiDate(Text);
      break;
    case VORLEX_TYPE_TIME:
      Value = StrToAnsiTime(Text);
      break;
    default:
      Value = StrToAnsiDateTime(Text);
      break;
  }
  if (!TryDateTimeToTimeStamp(Value, Stamp)) RaiseConvertError(SInvalidDateTime, Text);
  return Stamp;
}

std::int64_t ReadIntegerText(std::string_view Text, std::int64_t Low, std::int64_t High) {
  std::int32_t Value = 0;
  // The parse comes first, so Value is compared only once it is set. With Low 0 and High 65535,
  // the text 70000 parses but still raises.
  if (!TryReadInteger32(Text, Value) || Value < Low || Value > High)
    RaiseConvertError(SInvalidInteger, Text);
  return Value;
}

std::int64_t ReadInteger64Text(std::string_view Text) {
  std::int64_t Value = 0;
  if (!TryReadInteger64(Text, Value)) RaiseConvertError(SInvalidInteger, Text);
  return Value;
}

TBCD ReadBCDText(std::string_view Text, std::uint8_t Decimals) {
  TBCD Result;
  if (!CurrToTBCD(StrToAnsiCurr(Text), Decimals, Result)) RaiseConvertError(SInvalidBCD, Text);
  return Result;
}

}  // namespace vorlex
