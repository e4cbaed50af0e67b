/*
 * Converts numbers whose decimal character is chosen by the caller. Reading turns that character
 * into the current locale's decimal separator and parses with the latter; writing uses the
 * character directly, without the locale.
 */
#include "engine/foundation/literals/user_number_formats.h"

#include "engine/foundation/literals/convert_error.h"
#include "engine/foundation/locale/locale_settings.h"

namespace vorlex {

namespace {

std::string Replaced(std::string_view Text, char From, char To) {
  std::string Result(Text);
  for (char& C : Result)
    if (C == From) C = To;
  return Result;
}

}  // namespace

bool TryFormatStrToFloat(std::string_view Text, char DecimalChar, double& Value) {
  const char Separator = CurrentLocaleSettings()->DecimalSeparator;
  // The locale's separator is accepted too: with "," as DecimalChar and "." in the locale, "1,5"
  // and "1.5" read alike, but "1.234,5" becomes "1.234.5" and fails on its second separator.
  return TryTextToFloat(Replaced(Text, DecimalChar, Separator), Separator, Value);
}

bool TryFormatStrToCurr(std::string_view Text, char DecimalChar, TCurrency& Value) {
  const char Separator = CurrentLocaleSettings()->DecimalSeparator;
  return TryTextToCurr(Replaced(Text, DecimalChar, Separator), Separator, Value);
}

double FormatStrToFloat(std::string_view Text, char DecimalChar) {
  const char Separator = CurrentLocaleSettings()->DecimalSeparator;
  const std::string Work = Replaced(Text, DecimalChar, Separator);
  double Value = 0;
  // The error is given the text after the replacement, not as the caller passed it.
  if (!TryTextToFloat(Work, Separator, Value)) RaiseConvertError(SInvalidFloat, Work);
  return Value;
}

TCurrency FormatStrToCurr(std::string_view Text, char DecimalChar) {
  const char Separator = CurrentLocaleSettings()->DecimalSeparator;
  const std::string Work = Replaced(Text, DecimalChar, Separator);
  TCurrency Value = 0;
  if (!TryTextToCurr(Work, Separator, Value)) RaiseConvertError(SInvalidFloat, Work);
  return Value;
}

std::string FloatToFormatStr(long double Value, char DecimalChar) {
  return FloatToText(Value, DecimalChar);
}

std::string CurrToFormatStr(TCurrency Value, char DecimalChar) {
  return CurrToText(Value, DecimalChar);
}

}  // namespace vorlex
