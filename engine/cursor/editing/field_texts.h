// How the texts of a field definition (its default, minimum and maximum) are
// read as values of the field's type. The date and time types take, besides
// their literals, the CURRENT_ keywords their definitions accept: a date
// CURRENT_DATE, a time CURRENT_TIME, a timestamp all three. Every reading
// raises the conversion error of its type for a text it cannot read.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// The moment a date, time or timestamp text names, in stored form. Keywords
// (any case) read the clock: CURRENT_DATE today at midnight, CURRENT_TIME the
// time of day on day 0 (1899-12-30), CURRENT_TIMESTAMP now; a literal is read
// as the type's literal (a timestamp literal may be a date or a time alone).
TTimeStamp ReadMomentText(std::string_view Text, std::uint8_t DataType);
// Decimal (or hexadecimal) integer text within Low ... High.
std::int64_t ReadIntegerText(std::string_view Text, std::int64_t Low, std::int64_t High);
// A 64-bit integer text.
std::int64_t ReadInteger64Text(std::string_view Text);
// A fixed-point text as the BCD value with Decimals places.
TBCD ReadBCDText(std::string_view Text, std::uint8_t Decimals);

}  // namespace vorlex
