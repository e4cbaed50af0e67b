// Floats and fixed-point values in a user's number format, as text import and
// export use them: the format is only the decimal character.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// Every DecimalChar becomes the current decimal separator, then the text is
// read; raise "'%s' is not a valid floating point value" with that text.
double FormatStrToFloat(std::string_view Text, char DecimalChar);
TCurrency FormatStrToCurr(std::string_view Text, char DecimalChar);
bool TryFormatStrToFloat(std::string_view Text, char DecimalChar, double& Value);
bool TryFormatStrToCurr(std::string_view Text, char DecimalChar, TCurrency& Value);

// The written text with DecimalChar as the decimal separator.
std::string FloatToFormatStr(long double Value, char DecimalChar);
std::string CurrToFormatStr(TCurrency Value, char DecimalChar);

}  // namespace vorlex
