/*
 * Takes periods and moments apart as day counts whose fraction is the time of day. GetMinutes
 * builds on SplitPeriod and PeriodToDecimalHours on GetMinutes, so all three agree on rounding.
 * The week's year is found from the week's Monday, and amounts are multiplied in 64-bit integers.
 */
#include "app/formatting/periods.h"

#include <cmath>
#include <cstdint>

#include "engine/foundation/literals/iso_calendar.h"

namespace vorlex {

TPeriodParts SplitPeriod(TDateTime Period) {
  const double Days = std::trunc(Period);
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  DecodeTime(Period - Days, Hour, Minute, Second, MSec);
  // A fraction that rounds to a whole day is one more day, not 24:00:00.
  TPeriodParts Parts;
  Parts.Hours = static_cast<std::int64_t>(Days) * 24 + Hour;
  // Near zero and near a whole day both decode to 0:00:00; the test against 0.5 tells them apart.
  if (Period - Days > 0.5 && Hour == 0 && Minute == 0 && Second == 0 && MSec == 0)
    Parts.Hours += 24;
  Parts.Minutes = Minute;
  Parts.Seconds = Second;
  return Parts;
}

std::int64_t GetMinutes(TDateTime Stop, TDateTime Start) {
  const TPeriodParts Parts = SplitPeriod(Stop - Start);
  return Parts.Hours * 60 + Parts.Minutes;
}

long double PeriodToDecimalHours(TDateTime Stop, TDateTime Start) {
  const float Minutes = static_cast<float>(GetMinutes(Stop, Start));
  return static_cast<long double>(Minutes) * (1.0L / 60.0L);
}

int CalendarWeek(TDateTime Moment) {
  return ISOWeekNumber(Moment);
}

TDateTime CalendarWeekMonday(TDateTime Moment) {
  return std::floor(Moment) - (ISODayOfWeek(Moment) - 1);
}

int CalendarWeekYear(TDateTime Moment) {
  // The week belongs to the year of its Thursday.
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(CalendarWeekMonday(Moment) + 3, Year, Month, Day);
  return Year;
}

bool InThisQuarter(int TwoDigitYear, int Month, TDateTime Now) {
  int Year = 0, NowMonth = 0, Day = 0;
  DecodeDate(Now, Year, NowMonth, Day);
  // Integer division puts months 4 to 6 at 1.
  return TwoDigitYear == Year % 100 && (Month - 1) / 3 == (NowMonth - 1) / 3;
}

TCurrency ActivityAmount(double DecimalHours, TCurrency PerHour) {
  const double Units = std::nearbyint(DecimalHours * CurrencyScale);
  // The negated comparison also catches NaN, and the bound, just under the 64-bit limit, keeps the
  // cast below defined.
  if (!(std::fabs(Units) < 9.2e18)) return 0;
  std::int64_t Product = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(Units), PerHour, &Product)) {
    // The wrapped product has no usable sign, so it comes from the factors; the limit is divided
    // like an ordinary product.
    const bool Negative = (Units < 0) != (PerHour < 0);
    return Negative ? INT64_MIN / CurrencyScale : INT64_MAX / CurrencyScale;
  }
  return Product / CurrencyScale;
}

std::string ElapsedLabelText(const TPeriodParts& Parts) {
  return std::to_string(Parts.Hours) + " hrs  " + std::to_string(Parts.Minutes) + " min  " +
         std::to_string(Parts.Seconds) + " sec  ";
}

std::string SummaryTimeText(const TPeriodParts& Parts) {
  return std::to_string(Parts.Hours) + "h " + std::to_string(Parts.Minutes) + "m " +
         std::to_string(Parts.Seconds) + "s";
}

}  // namespace vorlex
