/*
 * Decides from an event's settings, its last run and the current time whether it is due, keeping
 * no state of its own. ScheduledEventDue picks the test by run type and joins it with both
 * windows; monthly events go through MonthlyDue, which needs the calendar day as well. The date
 * window compares whole days, the time window milliseconds since midnight, so a date-time is split
 * before either comparison.
 */
#include "engine/server/events/event_rules.h"

#include <cmath>
#include <cstdint>

#include "engine/foundation/literals/date_arithmetic.h"
#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

namespace {

constexpr double MillisecondsPerDay = 86400000.0;

std::int64_t DateOf(double DateTime) {
  return static_cast<std::int64_t>(std::trunc(DateTime));
}

// Milliseconds since midnight, counted forward also before 1899-12-30.
std::int64_t TimeOf(double DateTime) {
  // The sign is dropped because the fraction runs forward on negative values too: -1.25 leaves
  // 0.25, or 21600000 ms, which is 06:00.
  return std::llround(std::fabs(DateTime - std::trunc(DateTime)) * MillisecondsPerDay);
}

bool InTimeWindow(const TConfigEventSettings& S, double Now) {
  return TimeOf(Now) >= TimeOf(S.StartTime) && TimeOf(Now) <= TimeOf(S.EndTime);
}

bool InDateWindow(const TConfigEventSettings& S, double Now) {
  return DateOf(Now) >= DateOf(S.StartDate) && DateOf(Now) <= DateOf(S.EndDate);
}

bool InWindows(const TConfigEventSettings& S, double Now) {
  return InDateWindow(S, Now) && InTimeWindow(S, Now);
}

// Now's weekday, 1 Sunday to 7 Saturday, and its month and day.
struct TCalendarDay {
  int Weekday = 0, Month = 0, Day = 0;
};

bool CalendarDayOf(double Now, TCalendarDay& Result) {
  int Year = 0;
  if (!DecodeDate(Now, Year, Result.Month, Result.Day)) return false;
  Result.Weekday = DayOfWeekFromDayNumber(DayNumberFromDate(Year, Result.Month, Result.Day));
  return true;
}

bool MonthlyDue(const TConfigEventSettings& S, double LastRun, double Now) {
  TCalendarDay Today;
  if (!InDateWindow(S, Now) || !CalendarDayOf(Now, Today)) return false;
  if (!S.Months[static_cast<std::size_t>(Today.Month - 1)]) return false;
  // A DayOfMonth from 1 to 31 is a fixed date, so 31 skips shorter months; other values leave the
  // choice to IsDayofMonth with DayOfWeek.
  const bool DayHolds = S.DayOfMonth >= 1 && S.DayOfMonth <= 31
                            ? Today.Day == S.DayOfMonth
                            : IsDayofMonth(Now, S.DayOfMonth, S.DayOfWeek);
  // A completed run is not repeated on the same day.
  return DayHolds && DateOf(LastRun) < DateOf(Now) && InTimeWindow(S, Now);
}

}  // namespace

bool ScheduledEventDue(const TConfigEventSettings& S, double LastRun, double Now) {
  switch (S.RunType) {
    case rtOnce:
      return LastRun == 0 && InWindows(S, Now);
    case rtHourly:
      return GetHoursBetween(LastRun, Now) >= S.Interval && InWindows(S, Now);
    case rtDaily:
      return GetDaysBetween(LastRun, Now) >= S.Interval && InWindows(S, Now);
    case rtWeekly: {
      TCalendarDay Today;
      // The order matters: Weekday stays 0 until CalendarDayOf succeeds, and 0 - 1 would fall
      // outside Days.
      return GetWeeksBetween(LastRun, Now) >= S.Interval && CalendarDayOf(Now, Today) &&
             S.Days[static_cast<std::size_t>(Today.Weekday - 1)] && InWindows(S, Now);
    }
    case rtMonthly:
      return MonthlyDue(S, LastRun, Now);
    default:
      return false;
  }
}

}  // namespace vorlex
