// Lengths of periods and the calendar tests of the main window: the hours,
// minutes and seconds of a period (whole days counted as 24 hours), whole
// minutes and decimal hours of an activity, the week and the quarter of a
// moment. Periods and moments are date-time values (days as floats).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// A period taken apart: Hours counts whole days as 24 hours each.
struct TPeriodParts {
  std::int64_t Hours = 0;
  int Minutes = 0;
  int Seconds = 0;
};

// Whole days of Period (truncated toward zero) x 24 plus the hours, minutes
// and seconds of its time of day.
TPeriodParts SplitPeriod(TDateTime Period);

// The whole minutes of Stop - Start; seconds are dropped.
std::int64_t GetMinutes(TDateTime Stop, TDateTime Start);
// The whole minutes of Stop - Start as a single-precision float times 1/60:
// a minute-exact length in hours (1 h 30 min 59 s gives 1.5).
long double PeriodToDecimalHours(TDateTime Stop, TDateTime Start);

// The ISO 8601 week (1 to 53) of a moment, and the year that week belongs to
// (1 January 2027 lies in week 53 of 2026).
int CalendarWeek(TDateTime Moment);
int CalendarWeekYear(TDateTime Moment);
// Monday of the ISO week of a moment, at midnight.
TDateTime CalendarWeekMonday(TDateTime Moment);

// Whether a two-digit year and a month lie in the quarter of Now.
bool InThisQuarter(int TwoDigitYear, int Month, TDateTime Now);

// The amount of an activity: its decimal hours rounded to 1/10,000 (halves
// to even) times the hourly rate, truncated toward zero to 1/10,000; 0.3333 h
// at 45.00 is 14.9985. A product beyond the 64-bit range saturates.
TCurrency ActivityAmount(double DecimalHours, TCurrency PerHour);

// "H hrs  M min  S sec  ": the elapsed-time label of the main window.
std::string ElapsedLabelText(const TPeriodParts& Parts);
// "Hh Mm Ss": a time sum of the project summary.
std::string SummaryTimeText(const TPeriodParts& Parts);

}  // namespace vorlex
