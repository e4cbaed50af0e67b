// The one locale-free text rule of field values: numbers with "." as the
// decimal separator, dates and times as the engine's ANSI literals (the
// 12-hour form with AM/PM read as well), "True"/"False", and money as "$"
// with two decimals ("$" optional when read). Fields, variants and
// parameters all convert through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// A whole number, blanks around it allowed; false when it is not one or
// does not fit 64 bits.
bool TryTextToInteger(std::string_view Text, std::int64_t& Value);

// The readers raise EConvertError ("'%s' is not a valid ... value").
double TextToFloatValue(std::string_view Text);
TCurrency TextToCurrencyValue(std::string_view Text);
bool TextToBooleanValue(std::string_view Text);
TDateTime TextToDateTimeValue(std::string_view Text);

// "12.5", "1E15".
std::string FloatToFieldText(double Value);
// "$12.50", "-$0.05": rounded to cents, halves to even.
std::string CurrencyToFieldText(double Value);
// "yyyy-mm-dd" at midnight, else "yyyy-mm-dd hh:mm[:ss[.zzz]]" (24-hour).
std::string DateTimeToFieldText(TDateTime Value);

}  // namespace vorlex
