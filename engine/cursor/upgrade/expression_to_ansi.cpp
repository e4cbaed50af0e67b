/*
 * Turns one locale-formatted text into literal form, choosing the reader by the field's type.
 * Reader and writer are paired: a text is parsed to a value under the current settings and the
 * value is printed again. A text that cannot be parsed is handed back as it came, so a failure
 * raises no error here.
 */
#include "engine/cursor/upgrade/expression_to_ansi.h"

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/number_text.h"
#include "engine/foundation/literals/user_date_reading.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

// Literal times are written on the 24-hour clock.
constexpr bool Use24Hour = true;

std::string DateText(const std::string& Text) {
  if (SameTextIgnoringCase(Text, "DATE")) return "CURRENT_DATE";
  TDateTime Value = 0;
  if (TryStrToDateNonAnsi(Text, Value)) {
    std::string Literal = AnsiDateToStr(Value);
    // An empty literal counts as a failure, so the original text is kept rather than lost.
    if (!Literal.empty()) return Literal;
  }
  return Text;
}

std::string TimeText(const std::string& Text) {
  if (SameTextIgnoringCase(Text, "TIME")) return "CURRENT_TIME";
  TDateTime Value = 0;
  if (TryStrToTimeNonAnsi(Text, Value)) {
    std::string Literal = AnsiTimeToStr(Value, Use24Hour);
    if (!Literal.empty()) return Literal;
  }
  return Text;
}

std::string TimestampText(const std::string& Text) {
  if (SameTextIgnoringCase(Text, "NOW")) return "CURRENT_TIMESTAMP";
  if (SameTextIgnoringCase(Text, "DATE")) return "CURRENT_DATE";
  if (SameTextIgnoringCase(Text, "TIME")) return "CURRENT_TIME";
  TDateTime Value = 0;
  std::string Literal;
  // The first reading that succeeds decides the literal's form: a date alone stays a date, and the
  // combined form is tried last.
  if (TryStrToDateNonAnsi(Text, Value))
    Literal = AnsiDateToStr(Value);
  else if (TryStrToTimeNonAnsi(Text, Value))
    Literal = AnsiTimeToStr(Value, Use24Hour);
  else if (TryStrToDateTimeNonAnsi(Text, Value))
    Literal = AnsiDateTimeToStr(Value, Use24Hour);
  return Literal.empty() ? Text : Literal;
}

}  // namespace

// CurrentLocaleSettings supplies the decimal separator, so the caller must hold the table's
// settings in place during the call.
std::string ConvertExpressionToAnsi(const std::string& Text, std::uint16_t DataType) {
  if (Text.empty()) return Text;
  switch (DataType) {
    case VORLEX_TYPE_DATE:
      return DateText(Text);
    case VORLEX_TYPE_TIME:
      return TimeText(Text);
    case VORLEX_TYPE_TIMESTAMP:
      return TimestampText(Text);
    case VORLEX_TYPE_FLOAT: {
      double Value = 0;
      if (TryTextToFloat(Text, CurrentLocaleSettings()->DecimalSeparator, Value))
        return AnsiFloatToStr(Value);
      return Text;
    }
    case VORLEX_TYPE_BCD: {
      TCurrency Value{};
      if (TryTextToCurr(Text, CurrentLocaleSettings()->DecimalSeparator, Value))
        return AnsiCurrToStr(Value);
      return Text;
    }
    default:
      return Text;
  }
}

}  // namespace vorlex
