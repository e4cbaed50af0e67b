/*
 * Converts between floating-point date-time values, day number and millisecond pairs, and calendar
 * or clock fields. The integer day number is the hub: encoding goes from fields to day number to
 * value, and decoding passes through TryDateTimeToTimeStamp before the calendar or clock
 * arithmetic. The calendar part counts in eras of 400 years that begin on March 1, which puts the
 * leap day at the end of a year. Functions returning bool report unusable input that way and set
 * their results only on success.
 */
#include "engine/foundation/literals/date_time_value.h"

#include <cmath>
#include <limits>

namespace vorlex {

namespace {

// Days from 0001-01-01 (day number 1) back to the civil epoch used below.
constexpr std::int64_t kCivilToDayNumber = 719163;

// Division rounded down, where "/" cuts toward zero: -1 by 400 gives -1, not 0. Years and days
// before the first era thus land in a negative era with a remainder that is not negative.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  std::int64_t Q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --Q;
  return Q;
}

// Whole milliseconds that still give a day number within 32 bits.
constexpr double kMaxAbsMSecs = 2147483647.0 * 86400000.0;
// Whole days beyond which no day number fits 32 bits.
constexpr double kMaxAbsDays = 4294967296.0;

}  // namespace

bool IsLeapYear(std::int64_t Year) {
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInMonth(std::int64_t Year, int Month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The range test must come before the table access below.
  if (Month < 1 || Month > 12) return 0;
  if (Month == 2 && IsLeapYear(Year)) return 29;
  return kDays[Month - 1];
}

bool IsValidDate(std::int64_t Year, std::int64_t Month, std::int64_t Day) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  return Day >= 1 && Day <= DaysInMonth(Year, static_cast<int>(Month));
}

bool IsValidTime(std::int64_t Hour, std::int64_t Minute, std::int64_t Second, std::int64_t MSec) {
  return Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59 &&
         MSec >= 0 && MSec <= 999;
}

// Days from 1970-01-01 of a civil date, counted in 400-year eras.
std::int64_t DayNumberFromDate(std::int64_t Year, int Month, int Day) {
  // January and February count as months 10 and 11 of the year before.
  const std::int64_t Y = Year - (Month <= 2 ? 1 : 0);
  const std::int64_t Era = FloorDiv(Y, 400);
  const std::int64_t YearOfEra = Y - Era * 400;
  const std::int64_t MonthIndex = (Month + 9) % 12;  // March is 0
  // The division gives the days before the month, counted from March 1: 31 for April (155 / 5) and
  // 61 for May (308 / 5).
  const std::int64_t DayOfYear = (153 * MonthIndex + 2) / 5 + Day - 1;
  const std::int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  // The era days start at 0000-03-01, which lies 719468 days before 1970-01-01. With the offset
  // added, 1970-01-01 gives 719163 and 0001-01-01 gives 1.
  return Era * 146097 + DayOfEra - 719468 + kCivilToDayNumber;
}

void DateFromDayNumber(std::int64_t DayNumber, std::int64_t& Year, int& Month, int& Day) {
  const std::int64_t Z = DayNumber - kCivilToDayNumber + 719468;
  const std::int64_t Era = FloorDiv(Z, 146097);
  const std::int64_t DayOfEra = Z - Era * 146097;
  // The extra terms take out the leap days before the division by 365. On the last day of an era,
  // 146096, they give 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term it
  // would be 400.
  const std::int64_t YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const std::int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  // Inverse of the month formula in DayNumberFromDate: day 30 gives 152 / 153 = 0 (March), day 31
  // gives 157 / 153 = 1 (April).
  const std::int64_t MonthIndex = (5 * DayOfYear + 2) / 153;
  Day = static_cast<int>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
  Month = static_cast<int>(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
  Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);
}

int DayOfWeekFromDayNumber(std::int64_t DayNumber) {
  std::int64_t R = DayNumber % 7;
  // The remainder of a negative number is negative in C++; adding 7 makes day number -1 a 6 and so
  // a Saturday. Day number 1 gives 2, a Monday.
  if (R < 0) R += 7;
  return static_cast<int>(R) + 1;
}

bool TryEncodeDate(std::int64_t Year, std::int64_t Month, std::int64_t Day, TDateTime& Value) {
  if (!IsValidDate(Year, Month, Day)) return false;
  Value = static_cast<double>(
      DayNumberFromDate(Year, static_cast<int>(Month), static_cast<int>(Day)) - DateDelta);
  return true;
}

bool TryEncodeTime(std::int64_t Hour, std::int64_t Minute, std::int64_t Second, std::int64_t MSec,
                   TDateTime& Value) {
  if (!IsValidTime(Hour, Minute, Second, MSec)) return false;
  // The largest valid time gives 86399999, so the encoded value stays below 1.
  const std::int64_t MSecs = ((Hour * 60 + Minute) * 60 + Second) * 1000 + MSec;
  Value = static_cast<double>(MSecs) / static_cast<double>(MSecsPerDay);
  return true;
}

TDateTime CombineDateAndTime(TDateTime Date, TDateTime Time) {
  // Before day 0 the fraction counts by its magnitude, so 06:00 on 1899-12-29 is -1 - 0.25 =
  // -1.25.
  return Date >= 0 ? Date + Time : Date - Time;
}

bool TryDateTimeToTimeStamp(TDateTime Value, TTimeStamp& Stamp) {
  if (!std::isfinite(Value)) return false;
  // Whole days and the time of day (the magnitude of the fraction, also
  // before day 0) are taken apart first, both exactly. A time that rounds to
  // a whole day is the start of the next calendar day, whose day number is
  // one above on both sides of day 0: rounding the value as one number would
  // put 1899-12-29 23:59:59.9999 (-1.99999...) on 1899-12-28.
  const double Days = std::trunc(Value);
  // Tested before the cast, because converting a double outside the integer's range is undefined.
  // The bound is deliberately wide; the exact 32-bit test follows once rounding may have moved the
  // day.
  if (!(std::fabs(Days) <= kMaxAbsDays)) return false;
  std::int64_t DayNumber = static_cast<std::int64_t>(Days) + DateDelta;
  // 1.75 gives day 1 and 64800000 (18:00), and -1.25 gives day -1 and 21600000 (06:00).
  std::int64_t MSecs = static_cast<std::int64_t>(
      std::nearbyint(std::fabs(Value - Days) * static_cast<double>(MSecsPerDay)));
  if (MSecs == MSecsPerDay) {
    ++DayNumber;
    MSecs = 0;
  }
  if (DayNumber > std::numeric_limits<std::int32_t>::max() ||
      DayNumber < std::numeric_limits<std::int32_t>::min())
    return false;
  Stamp.Date = static_cast<std::int32_t>(DayNumber);
  Stamp.Time = static_cast<std::int32_t>(MSecs);
  return true;
}

TTimeStamp DateTimeToTimeStamp(TDateTime Value) {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) Stamp = TTimeStamp{};
  return Stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& Stamp) {
  const std::int64_t D = static_cast<std::int64_t>(Stamp.Date) - DateDelta;
  const double Day = static_cast<double>(MSecsPerDay);
  // Mirrors the split in TryDateTimeToTimeStamp: day -1 with 21600000 gives -108000000 / 86400000
  // = -1.25, so the time is subtracted before day 0.
  if (D >= 0) return static_cast<double>(D * MSecsPerDay + Stamp.Time) / Day;
  return static_cast<double>(D * MSecsPerDay - Stamp.Time) / Day;
}

double TimeStampToMSecs(const TTimeStamp& Stamp) {
  return static_cast<double>(static_cast<std::int64_t>(Stamp.Date) * MSecsPerDay + Stamp.Time);
}

bool TryMSecsToTimeStamp(double MSecs, TTimeStamp& Stamp) {
  if (!std::isfinite(MSecs)) return false;
  const double Whole = std::nearbyint(MSecs);
  if (!(std::fabs(Whole) <= kMaxAbsMSecs)) return false;
  const std::int64_t M = static_cast<std::int64_t>(Whole);
  // Both operations cut toward zero, so a negative count gives a Date and a Time that are negative
  // or 0: -1 becomes day 0 and time -1.
  Stamp.Date = static_cast<std::int32_t>(M / MSecsPerDay);
  Stamp.Time = static_cast<std::int32_t>(M % MSecsPerDay);
  return true;
}

bool DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp) || Stamp.Date < MinDayNumber ||
      Stamp.Date > MaxDayNumber)
    return false;
  std::int64_t Y;
  DateFromDayNumber(Stamp.Date, Y, Month, Day);
  Year = static_cast<int>(Y);
  return true;
}

void DecodeMilliseconds(std::int32_t MSecs, int& Hour, int& Minute, int& Second, int& MSec) {
  Hour = MSecs / 3600000;
  // The hour is not reduced, so the count must lie within one day. 45296789 gives 12, 34, 56 and
  // 789.
  Minute = MSecs / 60000 % 60;
  Second = MSecs / 1000 % 60;
  MSec = MSecs % 1000;
}

void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MSec) {
  // A value without a stored form reads as 00:00:00.000.
  DecodeMilliseconds(DateTimeToTimeStamp(Value).Time, Hour, Minute, Second, MSec);
}

}  // namespace vorlex
