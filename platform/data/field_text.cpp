/*
 * Reads numbers, money, booleans and date-times out of text and writes field text back. The
 * readers hand the parsing to the literals library. Except for floats, they first cut blanks and
 * tabs from the ends here. TryTextToInteger reports bad text by its result, while the others raise
 * with the text exactly as it was passed in.
 */
#include "platform/data/field_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/os/convert_error.h"

namespace vorlex {

namespace {

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

}  // namespace

bool TryTextToInteger(std::string_view Text, std::int64_t& Value) {
  Text = Trimmed(Text);
  // std::from_chars takes a leading "-" but not "+", so the plus is removed by hand.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be used up: "12x" returns false, although Value already holds 12 by then.
  return Error == std::errc() && End == Text.data() + Text.size();
}

double TextToFloatValue(std::string_view Text) {
  double Value = 0;
  if (!TryTextToFloat(Text, '.', Value))
    ConvertErrorFmt("'%s' is not a valid floating point value", {std::string(Text)});
  return Value;
}

TCurrency TextToCurrencyValue(std::string_view Text) {
  std::string_view Rest = Trimmed(Text);
  bool Negative = false;
  if (!Rest.empty() && Rest.front() == '-') {
    Negative = true;
    Rest.remove_prefix(1);
  }
  if (!Rest.empty() && Rest.front() == '$') Rest.remove_prefix(1);
  // The minus may stand on either side of the dollar sign, so "-$5" and "$-5" both give -5.
  if (!Negative && !Rest.empty() && Rest.front() == '-') {
    Negative = true;
    Rest.remove_prefix(1);
  }
  TCurrency Value = 0;
  // A sign still left here is a second one, as in "--5", and is refused before the parser could
  // accept it.
  if (Rest.empty() || Rest.front() == '-' || Rest.front() == '+' ||
      !TryTextToCurr(Rest, '.', Value))
    ConvertErrorFmt("'%s' is not a valid currency value", {std::string(Text)});
  return Negative ? -Value : Value;
}

bool TextToBooleanValue(std::string_view Text) {
  bool Value = false;
  if (!TryStrToAnsiBoolean(Trimmed(Text), Value))
    ConvertErrorFmt("'%s' is not a valid boolean", {std::string(Text)});
  return Value;
}

TDateTime TextToDateTimeValue(std::string_view Text) {
  const std::string_view T = Trimmed(Text);
  TDateTime Value = 0;
  if (TryStrToAnsiDateTime(T, Value) || TryStrToAnsiDate(T, Value) || TryStrToAnsiTime(T, Value))
    return Value;
  ConvertErrorFmt("'%s' is not a valid date and time", {std::string(Text)});
}

std::string FloatToFieldText(double Value) {
  return FloatToText(Value, '.');
}

std::string CurrencyToFieldText(double Value) {
  // Working in whole cents makes the sign follow the rounded value: -0.05 gives -5 and "-$0.05",
  // while -0.001 rounds to zero and prints "$0.00".
  const double Cents = std::nearbyint(Value * 100.0);
  const bool Negative = Cents < 0;
  const double Whole = std::fabs(Cents);
  std::string Digits = FloatToText(std::trunc(Whole / 100.0), '.');
  const int Rest = static_cast<int>(std::fmod(Whole, 100.0));
  std::string Out = Negative ? "-$" : "$";
  Out += Digits;
  Out += '.';
  Out += static_cast<char>('0' + Rest / 10);
  Out += static_cast<char>('0' + Rest % 10);
  return Out;
}

std::string DateTimeToFieldText(TDateTime Value) {
  if (Value == std::trunc(Value)) return AnsiDateToStr(Value);
  return AnsiDateTimeToStr(Value, true);
}

}  // namespace vorlex
