/*
 * Works on day numbers alone, so the time of day plays no part except when it rounds up to the
 * next day. A value without a stored form is treated as 1899-12-30.
 */
#include "engine/foundation/literals/iso_calendar.h"

namespace vorlex {

namespace {

std::int64_t DayNumberOf(TDateTime Value) {
  return DateTimeToTimeStamp(Value).Date;
}

int ISODayOfWeekFromDayNumber(std::int64_t DayNumber) {
  // Platform numbering 1 Sunday .. 7 Saturday, moved to 1 Monday .. 7 Sunday.
  return (DayOfWeekFromDayNumber(DayNumber) + 5) % 7 + 1;
}

// Day number of the Monday that starts week 1 of the year.
std::int64_t StartOfWeekOne(std::int64_t Year) {
  const std::int64_t January1 = DayNumberFromDate(Year, 1, 1);
  // With January 1 on a Wednesday (3) the next Monday is 5 days on, more than 3, so week 1 began
  // the Monday before, on December 30.
  const std::int64_t Monday = January1 + (8 - ISODayOfWeekFromDayNumber(January1)) % 7;
  return Monday - January1 <= 3 ? Monday : Monday - 7;
}

}  // namespace

int ISODayOfWeek(TDateTime Value) {
  return ISODayOfWeekFromDayNumber(DayNumberOf(Value));
}

int ISODayOfYear(TDateTime Value) {
  const std::int64_t DayNumber = DayNumberOf(Value);
  std::int64_t Year;
  int Month, Day;
  DateFromDayNumber(DayNumber, Year, Month, Day);
  return static_cast<int>(DayNumber - DayNumberFromDate(Year, 1, 1) + 1);
}

int ISOWeekNumber(TDateTime Value) {
  const std::int64_t DayNumber = DayNumberOf(Value);
  std::int64_t Year;
  int Month, Day;
  DateFromDayNumber(DayNumber, Year, Month, Day);
  // The next year is tried first because late December can belong to its week 1, as 2024-12-30
  // does. Early January can fall back to the year before: 2023-01-01 is in week 52 of 2022.
  std::int64_t Base = StartOfWeekOne(Year + 1);
  if (DayNumber < Base) {
    Base = StartOfWeekOne(Year);
    if (DayNumber < Base) Base = StartOfWeekOne(Year - 1);
  }
  const std::int64_t N = DayNumber - Base + 1;
  return static_cast<int>((N + 6) / 7);
}

}  // namespace vorlex
