// The engine's literal texts: the one locale-independent form of dates
// ("2007-01-05"), times ("10:20", "10:20:30.50", "12:00 AM"), timestamps (date,
// blank, time), booleans ("True"/"False"), floats and fixed-point numbers (with
// "." as the decimal separator). SQL and filter constants, casts, field default
// and range texts and the engine's conversion services read and write these.
// The reading functions raise EConvertError for an invalid text; the Try forms
// answer false instead.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// "yyyy-mm-dd" with the year padded to 4 digits; empty for a value outside the
// years 1 to 9999.
std::string AnsiDateToStr(TDateTime Value);
// "hh:mm", then ":ss" when the seconds are not 0 and ".z" (milliseconds, not
// padded) when the milliseconds are not 0 either; in 12-hour form the hour 0
// is 12 and " AM" or " PM" follows. Empty for a value without a stored form.
std::string AnsiTimeToStr(TDateTime Value, bool Use24Hour);
// The date, one blank and the time; empty when the date has no literal.
std::string AnsiDateTimeToStr(TDateTime Value, bool Use24Hour);

bool TryStrToAnsiDate(std::string_view Text, TDateTime& Value);
bool TryStrToAnsiTime(std::string_view Text, TDateTime& Value);
bool TryStrToAnsiDateTime(std::string_view Text, TDateTime& Value);
// Raise "'%s' is not a valid date", "... time", "... date and time".
TDateTime StrToAnsiDate(std::string_view Text);
TDateTime StrToAnsiTime(std::string_view Text);
TDateTime StrToAnsiDateTime(std::string_view Text);

// "True" or "False".
std::string AnsiBooleanToStr(bool Value);
// "TRUE" or "FALSE" in any case, whole; anything else is not a boolean.
bool TryStrToAnsiBoolean(std::string_view Text, bool& Value);
bool StrToAnsiBoolean(std::string_view Text);

// The general float form with "." as the decimal separator.
std::string AnsiFloatToStr(long double Value);
// Every "." becomes the current decimal separator, then the text is read as a
// float (so a text with the current separator reads as well).
bool TryStrToAnsiFloat(std::string_view Text, double& Value);
double StrToAnsiFloat(std::string_view Text);

// The fixed-point form with "." as the decimal separator.
std::string AnsiCurrToStr(TCurrency Value);
// As StrToAnsiFloat, read as a fixed-point value.
bool TryStrToAnsiCurr(std::string_view Text, TCurrency& Value);
TCurrency StrToAnsiCurr(std::string_view Text);

}  // namespace vorlex
