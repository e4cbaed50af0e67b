// The default, minimum and maximum texts of older tables were written in the
// format settings of the table's locale; today's definitions hold them in
// the engine's literal forms. ConvertExpressionToAnsi rewrites one such text
// under the current format settings (the caller switches them to the
// table's locale first).
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Empty texts and texts of types other than date, float, BCD, time and
// timestamp come back unchanged, and so does a text that none of the forms
// below reads.
// - Date: "DATE" (any case) becomes "CURRENT_DATE"; a date in the current
//   format becomes "yyyy-mm-dd".
// - Float: read with the current decimal separator, written with ".".
// - BCD: read as a fixed-point value with four decimals, written with ".".
// - Time: "TIME" becomes "CURRENT_TIME"; a time becomes its literal text.
// - Timestamp: "NOW", "DATE" and "TIME" become "CURRENT_TIMESTAMP",
//   "CURRENT_DATE" and "CURRENT_TIME"; a date, a time, or a date and time
//   becomes the matching literal text.
std::string ConvertExpressionToAnsi(const std::string& Text, std::uint16_t DataType);

}  // namespace vorlex
