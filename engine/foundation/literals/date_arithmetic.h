// Differences between two moments in whole units, the split of a millisecond
// count into years (of 365 days), days, hours, minutes, seconds and
// milliseconds, a readable text for a length of time, and the weekday
// occurrence test of monthly scheduled events.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

// Second minus first, from the stored forms of both moments: the exact
// difference in milliseconds divided by the unit and cut toward zero (so 23
// hours 59 minutes is 0 days, and a later first moment gives a negative count).
std::int64_t GetMilliSecondsBetween(TDateTime First, TDateTime Second);
std::int64_t GetSecondsBetween(TDateTime First, TDateTime Second);
std::int64_t GetMinutesBetween(TDateTime First, TDateTime Second);
std::int64_t GetHoursBetween(TDateTime First, TDateTime Second);
std::int64_t GetDaysBetween(TDateTime First, TDateTime Second);
std::int64_t GetWeeksBetween(TDateTime First, TDateTime Second);

// Each part is what is left after the larger units, cut toward zero, so every
// part of a negative count is negative or 0.
std::int64_t GetYearsFromMilliseconds(std::int64_t MSecs);
std::int64_t GetDaysFromMilliseconds(std::int64_t MSecs);
std::int64_t GetHoursFromMilliseconds(std::int64_t MSecs);
std::int64_t GetMinutesFromMilliseconds(std::int64_t MSecs);
std::int64_t GetSecondsFromMilliseconds(std::int64_t MSecs);
std::int32_t GetMilliSecondsFromMilliseconds(std::int64_t MSecs);

// "1 Day, 1 Hour, 1 Minute, 1 Second": months of 31 days, weeks, days, hours,
// minutes and seconds from the first unit that is not 0 down to the seconds;
// empty for 0.
std::string TextTimeInterval(std::int64_t Seconds);

// Occurrence codes of IsDayofMonth.
inline constexpr std::uint8_t DayCodeFirst = 32;
inline constexpr std::uint8_t DayCodeSecond = 33;
inline constexpr std::uint8_t DayCodeThird = 34;
inline constexpr std::uint8_t DayCodeFourth = 35;
inline constexpr std::uint8_t DayCodeLast = 36;

// Whether the value's day falls on the weekday (1 Sunday to 7 Saturday) and is
// its first (32), second (33), third (34), fourth (35) or last (36) occurrence
// in the month. Any other code gives false.
bool IsDayofMonth(TDateTime Value, std::uint8_t Code, std::uint8_t Weekday);

}  // namespace vorlex
