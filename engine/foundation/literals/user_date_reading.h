// Reading dates and times in a user's format, as text import does: the format
// only gives the order of the fields (day, month, year; hours, minutes,
// seconds, milliseconds), its separator and, for times, whether the clock is
// the 12-hour one. Two-digit years fall in the 100 years around the current
// year less 50. Also the readers of the current format settings that the
// upgrade of older tables uses.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

// The year of today's local date ("now" of the engine's clock).
std::uint16_t GetCurrentYear();

// Raise "'%s' is not a valid date" / "... time" with the whole text.
TDateTime FormatStrToDate(std::string_view Text, std::string_view DateFormat);
TDateTime FormatStrToTime(std::string_view Text, std::string_view TimeFormat);
// The text split at its first blank into date and time; an empty part or
// format raises "'%s' is not a valid date and time", the parts' own failures
// raise their own messages.
TDateTime FormatStrToDateTime(std::string_view Text, std::string_view DateFormat,
                              std::string_view TimeFormat);

bool TryFormatStrToDate(std::string_view Text, std::string_view DateFormat, TDateTime& Value);
bool TryFormatStrToTime(std::string_view Text, std::string_view TimeFormat, TDateTime& Value);
bool TryFormatStrToDateTime(std::string_view Text, std::string_view DateFormat,
                            std::string_view TimeFormat, TDateTime& Value);

// Dates and times written under the current format settings: a date is two or
// three numbers joined by the date separator in the order of the short date
// format (two numbers: the current year); a time is hours, minutes and
// optional seconds (with milliseconds after the decimal separator) joined by
// the time separator, or hours alone, each with an optional AM or PM text; a
// date and time is a date, or a date, blank and time, or a time.
bool TryStrToDateNonAnsi(std::string_view Text, TDateTime& Value);
bool TryStrToTimeNonAnsi(std::string_view Text, TDateTime& Value);
bool TryStrToDateTimeNonAnsi(std::string_view Text, TDateTime& Value);

}  // namespace vorlex
