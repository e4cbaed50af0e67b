// Whether a text is a literal of a type: field definitions (default, minimum
// and maximum texts) and SQL constants are checked with these. They never raise.
#pragma once

#include <string_view>

namespace vorlex {

bool IsAChar(std::string_view Text);      // integer -127 to 127
bool IsAByte(std::string_view Text);      // integer 0 to 255
bool IsASmallInt(std::string_view Text);  // integer -32,768 to 32,767
bool IsAWord(std::string_view Text);      // integer 0 to 65,535
bool IsAnInteger(std::string_view Text);  // 32-bit integer
bool IsALargeInt(std::string_view Text);  // 64-bit integer
bool IsABoolean(std::string_view Text);
bool IsAFloat(std::string_view Text);
bool IsABCD(std::string_view Text);  // a fixed-point literal
bool IsADate(std::string_view Text);
bool IsATime(std::string_view Text);
bool IsADateTime(std::string_view Text);

// Dates and times written under the current format settings; used when tables
// of older versions are upgraded.
bool IsADateNonAnsi(std::string_view Text);
bool IsATimeNonAnsi(std::string_view Text);
bool IsADateTimeNonAnsi(std::string_view Text);

}  // namespace vorlex
