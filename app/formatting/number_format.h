// Numbers written with a user format of up to three sections separated by
// ";": positive, negative and zero ("$#,##0.00;;Zero"). In a section "0" is a
// digit always written, "#" a digit written when significant, "." the place
// of the decimal separator, "," (anywhere before it) asks for thousand
// separators; text in quotes and any other character is copied. An empty or
// missing negative section writes the positive one after a minus sign; an
// empty or missing zero section writes the positive one. The separators come
// from the engine's current format settings. Values are rounded half away
// from zero to the decimals the section can show.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

std::string FormatFloat(std::string_view Format, double Value);
// A fixed-point value (four decimals), written exactly.
std::string FormatCurr(std::string_view Format, TCurrency Value);

}  // namespace vorlex
