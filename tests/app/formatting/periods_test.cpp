// Lengths of activities, weeks and quarters.

#include <gtest/gtest.h>

#include "app/formatting/periods.h"

namespace vorlex::testing {
namespace {

// A moment is a count of days with the time of day as its fraction. A value that cannot be encoded
// marks the test as failed, but the helper still returns.
TDateTime Moment(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0) {
  TDateTime Date = 0, Time = 0;
  EXPECT_TRUE(TryEncodeDate(Year, Month, Day, Date));
  EXPECT_TRUE(TryEncodeTime(Hour, Minute, Second, 0, Time));
  return Date + Time;
}

// Minutes and decimal hours drop the started minute, while the label keeps the seconds: 9:00:00 to
// 10:30:59 is 90 minutes and 1.5 h, yet "59 sec".
TEST(PeriodsTest, LengthsCountWholeMinutesAndDaysAsHours) {
  struct TCase {
    TDateTime Start, Stop;
    std::int64_t Minutes;
    long double Hours;
    const char* Label;
  } Cases[] = {
      {Moment(2026, 12, 11, 9), Moment(2026, 12, 11, 9, 0, 40), 0, 0, "0 hrs  0 min  40 sec  "},
      {Moment(2026, 12, 11, 9), Moment(2026, 12, 11, 10, 30, 59), 90, 1.5L,
       "1 hrs  30 min  59 sec  "},
      {Moment(2026, 12, 11, 9), Moment(2026, 12, 11, 11, 5, 59), 125, 125.0L / 60,
       "2 hrs  5 min  59 sec  "},
      // Over midnight: 26 h, not 2.
      {Moment(2026, 12, 11, 22), Moment(2026, 12, 13, 0, 3), 26 * 60 + 3, 26.05L,
       "26 hrs  3 min  0 sec  "},
  };
  for (const TCase& Case : Cases) {
    // The later moment comes first here, the reverse of the order in TCase.
    EXPECT_EQ(GetMinutes(Case.Stop, Case.Start), Case.Minutes) << Case.Label;
    // The tolerance is far below the 0.0164 h that 59 uncut seconds would add.
    EXPECT_NEAR(static_cast<double>(PeriodToDecimalHours(Case.Stop, Case.Start)),
                static_cast<double>(Case.Hours), 1e-6)
        << Case.Label;
    EXPECT_EQ(ElapsedLabelText(SplitPeriod(Case.Stop - Case.Start)), Case.Label);
  }
  // Stored as a single-precision float: 2.0833333.
  EXPECT_EQ(
      static_cast<float>(PeriodToDecimalHours(Moment(2026, 1, 1, 2, 5, 59), Moment(2026, 1, 1))),
      2.0833333f);
  // The argument is in days; 25 hours stay 25 and do not wrap into a day.
  EXPECT_EQ(SummaryTimeText(SplitPeriod(25.0 / 24)), "25h 0m 0s");
}

TEST(PeriodsTest, WeeksAreISOWeeksWithTheirYear) {
  struct TCase {
    TDateTime Day;
    // The year the week belongs to, which is the year of its Thursday: 1 January 2022 falls in the
    // week of Thursday 30 December 2021.
    int Week, Year;
  } Cases[] = {
      {Moment(2022, 1, 1), 52, 2021},   // a Saturday: last year's week
      {Moment(2024, 12, 30), 1, 2025},  // a Monday: next year's week 1
      {Moment(2027, 1, 1, 12), 53, 2026},
      {Moment(2027, 1, 4), 1, 2027},
      {Moment(2026, 12, 16, 23, 59, 59), 51, 2026},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(CalendarWeek(Case.Day), Case.Week) << Case.Day;
    EXPECT_EQ(CalendarWeekYear(Case.Day), Case.Year) << Case.Day;
  }
  // The Monday may lie in the year before, and it comes back at midnight although the argument is
  // at noon.
  EXPECT_EQ(CalendarWeekMonday(Moment(2027, 1, 1, 12)), Moment(2026, 12, 28));
}

// Hours are rounded to four decimals before the rate is applied: 125 minutes become 2.0833 h, and
// 2.0833 * 450000 is 937485, where unrounded hours would give 937500.
TEST(PeriodsTest, AmountsRoundTheHoursThenTruncate) {
  EXPECT_EQ(ActivityAmount(0.3333, 450000), 149985);
  EXPECT_EQ(ActivityAmount(125.0f / 60.0f, 450000), 937485);  // 2.0833 h
  EXPECT_EQ(ActivityAmount(-1.5, 33333), -49999);             // truncated toward zero
  // The product is far beyond 64 bits; a fixed limit is expected instead of a wrapped number.
  EXPECT_EQ(ActivityAmount(1e12, INT64_MAX / 2), INT64_MAX / CurrencyScale);
}

// November 2026 lies in the quarter of months 10 to 12, and both the year and the quarter have to
// match.
TEST(PeriodsTest, QuartersCompareTheTwoDigitYear) {
  const TDateTime Now = Moment(2026, 11, 5);
  EXPECT_TRUE(InThisQuarter(26, 10, Now));
  EXPECT_TRUE(InThisQuarter(26, 12, Now));
  EXPECT_FALSE(InThisQuarter(26, 9, Now));
  EXPECT_FALSE(InThisQuarter(25, 11, Now));
}

}  // namespace
}  // namespace vorlex::testing
