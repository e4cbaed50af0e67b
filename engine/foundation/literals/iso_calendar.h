// ISO 8601 day of the week, day of the year and week number of a date-time
// value, for the expression language's DAYOFWEEK, DAYOFYEAR and WEEK.
#pragma once

#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

// 1 Monday to 7 Sunday.
int ISODayOfWeek(TDateTime Value);
// 1 for January 1.
int ISODayOfYear(TDateTime Value);
// 1 to 53: weeks start on Monday, and week 1 is the one holding January 4.
int ISOWeekNumber(TDateTime Value);

}  // namespace vorlex
