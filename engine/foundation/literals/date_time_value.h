// Date-time values and their stored forms. A date-time value is a 64-bit float
// whose integer part counts days from 1899-12-30 and whose fraction is the time
// of day (for values below 0 the time is the magnitude of the fraction). Records
// store a date as a day number with 0001-01-01 as day 1, a time as milliseconds
// since midnight, and a timestamp as day number x 86,400,000 + milliseconds.
// The calendar is the proleptic Gregorian one.
#pragma once

#include <cstdint>

namespace vorlex {

using TDateTime = double;

inline constexpr std::int64_t MSecsPerDay = 86400000;
inline constexpr std::int32_t SecsPerDay = 86400;
// Day number of 1899-12-30, the day of the date-time value 0.
inline constexpr std::int32_t DateDelta = 693594;
// Day numbers of the first and last day of the years 1 to 9999.
inline constexpr std::int32_t MinDayNumber = 1;
inline constexpr std::int32_t MaxDayNumber = 3652059;

// The stored form of a moment: day number and milliseconds of the day.
struct TTimeStamp {
  std::int32_t Date = DateDelta;
  std::int32_t Time = 0;

  bool operator==(const TTimeStamp&) const = default;
};

// A year is a leap year when divisible by 4 and not by 100, or by 400.
bool IsLeapYear(std::int64_t Year);
// Days of the month (1-12) in the year; 0 for a month out of range.
int DaysInMonth(std::int64_t Year, int Month);
// A date of the years 1 to 9999 that exists.
bool IsValidDate(std::int64_t Year, std::int64_t Month, std::int64_t Day);
// Hours 0-23, minutes 0-59, seconds 0-59, milliseconds 0-999.
bool IsValidTime(std::int64_t Hour, std::int64_t Minute, std::int64_t Second, std::int64_t MSec);

// Day number of a proleptic Gregorian date (any year; month and day in range).
std::int64_t DayNumberFromDate(std::int64_t Year, int Month, int Day);
// The proleptic Gregorian date of any day number.
void DateFromDayNumber(std::int64_t DayNumber, std::int64_t& Year, int& Month, int& Day);
// Day of the week of a day number: 1 Sunday to 7 Saturday.
int DayOfWeekFromDayNumber(std::int64_t DayNumber);

// The date as a date-time value (whole days); false for a date that does not
// exist in the years 1 to 9999.
bool TryEncodeDate(std::int64_t Year, std::int64_t Month, std::int64_t Day, TDateTime& Value);
// The time of day as a fraction of a day; false for an invalid time.
bool TryEncodeTime(std::int64_t Hour, std::int64_t Minute, std::int64_t Second, std::int64_t MSec,
                   TDateTime& Value);
// A time of day (a fraction, 0 <= Time < 1) on a date (whole days): the time
// is added to a date on or after 1899-12-30 and subtracted from an earlier one.
TDateTime CombineDateAndTime(TDateTime Date, TDateTime Time);

// Date-time value to stored form: the day of the whole part and the time of
// day of the fraction rounded to whole milliseconds; a time that rounds to
// 24:00 is midnight of the next calendar day. False when the value is not
// finite or its day number does not fit 32 bits.
bool TryDateTimeToTimeStamp(TDateTime Value, TTimeStamp& Stamp);
// As above; a value that has no stored form gives the stored form of 0
// (1899-12-30 midnight). Callers that must tell the two apart use the Try form.
TTimeStamp DateTimeToTimeStamp(TDateTime Value);
// Stored form to date-time value.
TDateTime TimeStampToDateTime(const TTimeStamp& Stamp);
// Stored form to the milliseconds a timestamp field holds.
double TimeStampToMSecs(const TTimeStamp& Stamp);
// Timestamp milliseconds (rounded to whole milliseconds) to stored form: day
// number = value div 86,400,000, milliseconds = value mod 86,400,000. False
// when the value is not finite or its day number does not fit 32 bits.
bool TryMSecsToTimeStamp(double MSecs, TTimeStamp& Stamp);

// Calendar date of a date-time value; false when it lies outside the years
// 1 to 9999 (or has no stored form).
bool DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
// Time of day of a date-time value, to the millisecond.
void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MSec);
// Hour, minute, second and millisecond of a millisecond count of one day.
void DecodeMilliseconds(std::int32_t MSecs, int& Hour, int& Minute, int& Second, int& MSec);

}  // namespace vorlex
