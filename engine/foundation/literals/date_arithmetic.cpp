/*
 * Reduces two moments to day number plus milliseconds and subtracts them as integers, so the
 * coarser differences are divisions of one millisecond count and no floating-point error enters
 * after the conversion. The splitting functions take such a count and strip the larger units by
 * remainder before dividing by their own. The interval text and the month occurrence test stand
 * apart: one works on seconds, the other on the calendar date of a single value.
 */
#include "engine/foundation/literals/date_arithmetic.h"

#include "engine/foundation/literals/literal_text.h"

namespace vorlex {

namespace {

constexpr std::int64_t kMSecsPerSecond = 1000;
constexpr std::int64_t kMSecsPerMinute = 60000;
constexpr std::int64_t kMSecsPerHour = 3600000;
constexpr std::int64_t kMSecsPerWeek = 7 * MSecsPerDay;
constexpr std::int64_t kMSecsPerYear = 365 * MSecsPerDay;

}  // namespace

std::int64_t GetMilliSecondsBetween(TDateTime First, TDateTime Second) {
  // A value without a stored form is counted here as 1899-12-30 midnight; no failure reaches the
  // caller.
  const TTimeStamp A = DateTimeToTimeStamp(First);
  const TTimeStamp B = DateTimeToTimeStamp(Second);
  // Widening to 64 bits comes before the subtraction, since two 32-bit day numbers can differ by
  // more than 32 bits hold. Noon to 06:00 the next day is 86400000 - 21600000 = 64800000, which is
  // 18 hours.
  return (static_cast<std::int64_t>(B.Date) - A.Date) * MSecsPerDay +
         (static_cast<std::int64_t>(B.Time) - A.Time);
}

std::int64_t GetSecondsBetween(TDateTime First, TDateTime Second) {
  return GetMilliSecondsBetween(First, Second) / kMSecsPerSecond;
}

std::int64_t GetMinutesBetween(TDateTime First, TDateTime Second) {
  return GetMilliSecondsBetween(First, Second) / kMSecsPerMinute;
}

std::int64_t GetHoursBetween(TDateTime First, TDateTime Second) {
  return GetMilliSecondsBetween(First, Second) / kMSecsPerHour;
}

std::int64_t GetDaysBetween(TDateTime First, TDateTime Second) {
  return GetMilliSecondsBetween(First, Second) / MSecsPerDay;
}

std::int64_t GetWeeksBetween(TDateTime First, TDateTime Second) {
  return GetMilliSecondsBetween(First, Second) / kMSecsPerWeek;
}

std::int64_t GetYearsFromMilliseconds(std::int64_t MSecs) {
  return MSecs / kMSecsPerYear;
}

std::int64_t GetDaysFromMilliseconds(std::int64_t MSecs) {
  return MSecs % kMSecsPerYear / MSecsPerDay;
}

std::int64_t GetHoursFromMilliseconds(std::int64_t MSecs) {
  // For 90061001 the year remainder changes nothing, the day remainder leaves 3661001, and
  // dividing by 3600000 gives 1 hour.
  return MSecs % kMSecsPerYear % MSecsPerDay / kMSecsPerHour;
}

std::int64_t GetMinutesFromMilliseconds(std::int64_t MSecs) {
  return MSecs % kMSecsPerYear % MSecsPerDay % kMSecsPerHour / kMSecsPerMinute;
}

std::int64_t GetSecondsFromMilliseconds(std::int64_t MSecs) {
  return MSecs % kMSecsPerYear % MSecsPerDay % kMSecsPerHour % kMSecsPerMinute / kMSecsPerSecond;
}

std::int32_t GetMilliSecondsFromMilliseconds(std::int64_t MSecs) {
  // A second divides all the larger units evenly, so one remainder is enough; the result stays
  // within -999 to 999 and fits 32 bits.
  return static_cast<std::int32_t>(MSecs % kMSecsPerSecond);
}

std::string TextTimeInterval(std::int64_t Seconds) {
  static constexpr std::int64_t kUnitSeconds[6] = {2678400, 604800, 86400, 3600, 60, 1};
  static constexpr const char* kUnitNames[6] = {"Month", "Week", "Day", "Hour", "Minute", "Second"};
  std::int64_t Counts[6];
  std::int64_t Rest = Seconds;
  for (int K = 0; K < 6; ++K) {
    Counts[K] = Rest / kUnitSeconds[K];
    Rest %= kUnitSeconds[K];
  }
  std::string Text;
  // Only leading zero units are skipped; later ones are written, so 3600 gives "1 Hour, 0 Minutes,
  // 0 Seconds". For 0 First reaches 6 and the text stays empty.
  int First = 0;
  while (First < 6 && Counts[First] == 0) ++First;
  for (int K = First; K < 6; ++K) {
    if (K > First) Text += ", ";
    AppendZeroPadded(Text, Counts[K], 0);
    Text += ' ';
    Text += kUnitNames[K];
    if (Counts[K] != 1) Text += 's';
  }
  return Text;
}

bool IsDayofMonth(TDateTime Value, std::uint8_t Code, std::uint8_t Weekday) {
  if (Code < DayCodeFirst || Code > DayCodeLast) return false;
  TTimeStamp Stamp;
  // The Try form matters here: the fallback of DateTimeToTimeStamp would test 1899-12-30 in place
  // of the unusable value.
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return false;
  if (DayOfWeekFromDayNumber(Stamp.Date) != Weekday) return false;
  std::int64_t Year;
  int Month, Day;
  DateFromDayNumber(Stamp.Date, Year, Month, Day);
  // The last occurrence is the one with no same weekday a week later: days 25 to 31 in a month of
  // 31 days.
  if (Code == DayCodeLast) return Day + 7 > DaysInMonth(Year, Month);
  // Days 1 to 7 give 0, days 8 to 14 give 1, and so on; a fifth occurrence (day 29 or later) gives
  // 4, which matches none of the codes 32 to 35.
  return (Day - 1) / 7 == Code - DayCodeFirst;
}

}  // namespace vorlex
