// Differences between moments (second minus first, the total milliseconds cut
// toward zero to the unit), millisecond splits, interval texts and the
// weekday occurrence test.
#include "engine/foundation/literals/date_arithmetic.h"

#include <gtest/gtest.h>

#include "literal_test_support.h"

namespace vorlex {
namespace {

using testing::Moment;

// Each unit is cut from the total milliseconds by itself. From 2007-01-01 to 2007-03-01 there are
// 59 days, which are 8 whole weeks, as 59 / 7 is cut to 8.
TEST(DateDifferences, SecondMinusFirstCutTowardZero) {
  struct TCase {
    TDateTime First, Second;
    std::int64_t MSecs, Seconds, Minutes, Hours, Days, Weeks;
  };
  // The first two rows are the same pair in both orders. Cutting toward zero makes them mirror
  // images, so -86340000 ms are 0 days and not -1. The row across day 0 must give 12 hours
  // although the day values change sign between its two moments.
  const TCase Cases[] = {
      // 23 hours 59 minutes: 0 days either way round.
      {Moment(2007, 1, 1, 12, 0), Moment(2007, 1, 2, 11, 59), 86340000, 86340, 1439, 23, 0, 0},
      {Moment(2007, 1, 2, 11, 59), Moment(2007, 1, 1, 12, 0), -86340000, -86340, -1439, -23, 0, 0},
      {Moment(2007, 1, 1), Moment(2007, 3, 1), 5097600000, 5097600, 84960, 1416, 59, 8},
      // Thirty days: beyond 32 bits of milliseconds.
      {Moment(2007, 1, 1), Moment(2007, 1, 31), 2592000000, 2592000, 43200, 720, 30, 4},
      // A Monday and the Sunday after, and the next Monday.
      {Moment(2007, 1, 1), Moment(2007, 1, 7, 23, 59, 59, 999), 604799999, 604799, 10079, 167, 6,
       0},
      {Moment(2007, 1, 1), Moment(2007, 1, 8), 604800000, 604800, 10080, 168, 7, 1},
      // Across day 0 and with times on dates before it.
      {Moment(1899, 12, 29, 18, 0), Moment(1899, 12, 30, 6, 0), 43200000, 43200, 720, 12, 0, 0},
      {Moment(1850, 6, 15, 10, 0, 0, 1), Moment(1850, 6, 15, 10, 0, 1), 999, 0, 0, 0, 0, 0},
      {Moment(1, 1, 1), Moment(9999, 12, 31, 23, 59, 59, 999), 315537897599999, 315537897599,
       5258964959, 87649415, 3652058, 521722},
  };
  for (const auto& C : Cases) {
    // The milliseconds are different in each row, sign included, so they identify it.
    SCOPED_TRACE(C.MSecs);
    EXPECT_EQ(GetMilliSecondsBetween(C.First, C.Second), C.MSecs);
    EXPECT_EQ(GetSecondsBetween(C.First, C.Second), C.Seconds);
    EXPECT_EQ(GetMinutesBetween(C.First, C.Second), C.Minutes);
    EXPECT_EQ(GetHoursBetween(C.First, C.Second), C.Hours);
    EXPECT_EQ(GetDaysBetween(C.First, C.Second), C.Days);
    EXPECT_EQ(GetWeeksBetween(C.First, C.Second), C.Weeks);
  }
  // From python3: (datetime(2000,1,1) - datetime(1900,1,1)).total_seconds()
  EXPECT_EQ(GetSecondsBetween(Moment(1900, 1, 1), Moment(2000, 1, 1)), 3155673600);
}

// A year is a flat 365 days, or 31536000000 ms, without regard to leap years. Each function
// returns what is left after the larger units, so 90061001 ms split into 1 day, 1 hour, 1 minute,
// 1 second and 1 ms.
TEST(MillisecondSplits, PartsAfterTheLargerUnits) {
  struct TCase {
    std::int64_t MSecs;
    std::int64_t Years, Days, Hours, Minutes, Seconds;
    std::int32_t Rest;
  };
  // For negative input each part that is not zero carries the sign, so the parts still add up to
  // the total: -31622400001 is -1 year, -1 day and -1 ms.
  const TCase Cases[] = {
      {31536000000, 1, 0, 0, 0, 0, 0},
      {31622400000, 1, 1, 0, 0, 0, 0},  // 366 days
      {0, 0, 0, 0, 0, 0, 0},
      {90061001, 0, 1, 1, 1, 1, 1},
      {31536000000 + 86400000 * 364LL + 3600000 * 23 + 60000 * 59 + 59999, 1, 364, 23, 59, 59, 999},
      {-90061001, 0, -1, -1, -1, -1, -1},
      {-31622400001, -1, -1, 0, 0, 0, -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.MSecs);
    EXPECT_EQ(GetYearsFromMilliseconds(C.MSecs), C.Years);
    EXPECT_EQ(GetDaysFromMilliseconds(C.MSecs), C.Days);
    EXPECT_EQ(GetHoursFromMilliseconds(C.MSecs), C.Hours);
    EXPECT_EQ(GetMinutesFromMilliseconds(C.MSecs), C.Minutes);
    EXPECT_EQ(GetSecondsFromMilliseconds(C.MSecs), C.Seconds);
    EXPECT_EQ(GetMilliSecondsFromMilliseconds(C.MSecs), C.Rest);
  }
}

// A month counts as 31 days, or 2678400 seconds, and a week as 604800. Once a unit is not zero,
// all smaller ones follow even when they are zero, so 60 gives both minutes and seconds, while 0
// gives an empty text.
TEST(TextTimeInterval, FromTheFirstUnitThatIsNotZero) {
  struct TCase {
    std::int64_t Seconds;
    const char* Text;
  };
  // The singular is used for exactly 1; -1 takes the plural, as in the last row.
  const TCase Cases[] = {
      {0, ""},
      {1, "1 Second"},
      {2, "2 Seconds"},
      {60, "1 Minute, 0 Seconds"},
      {3600, "1 Hour, 0 Minutes, 0 Seconds"},
      {90061, "1 Day, 1 Hour, 1 Minute, 1 Second"},
      {2678400, "1 Month, 0 Weeks, 0 Days, 0 Hours, 0 Minutes, 0 Seconds"},
      {2678400 * 2 + 604800 * 3 + 86400 * 6 + 3600 * 23 + 60 * 59 + 59,
       "2 Months, 3 Weeks, 6 Days, 23 Hours, 59 Minutes, 59 Seconds"},
      {604800, "1 Week, 0 Days, 0 Hours, 0 Minutes, 0 Seconds"},
      {-61, "-1 Minutes, -1 Seconds"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TextTimeInterval(C.Seconds), C.Text) << C.Seconds;
}

// Weekdays are numbered from Sunday as 1, so Monday is 2 and Thursday is 5.
TEST(IsDayofMonth, OccurrencesOfAWeekday) {
  // January 2007: Monday the 1st, 8th, 15th, 22nd, 29th; Wednesday the 31st.
  constexpr std::uint8_t Monday = 2, Wednesday = 4;
  EXPECT_TRUE(IsDayofMonth(Moment(2007, 1, 1), DayCodeFirst, Monday));
  EXPECT_FALSE(IsDayofMonth(Moment(2007, 1, 8), DayCodeFirst, Monday));
  EXPECT_TRUE(IsDayofMonth(Moment(2007, 1, 8), DayCodeSecond, Monday));
  // The time of day plays no part in the test.
  EXPECT_TRUE(IsDayofMonth(Moment(2007, 1, 15, 13, 0), DayCodeThird, Monday));
  EXPECT_TRUE(IsDayofMonth(Moment(2007, 1, 22), DayCodeFourth, Monday));
  // With five Mondays in the month, the fourth and the last are different days: the 22nd is only
  // the fourth, the 29th only the last.
  EXPECT_FALSE(IsDayofMonth(Moment(2007, 1, 29), DayCodeFourth, Monday));
  EXPECT_TRUE(IsDayofMonth(Moment(2007, 1, 29), DayCodeLast, Monday));
  EXPECT_FALSE(IsDayofMonth(Moment(2007, 1, 22), DayCodeLast, Monday));
  EXPECT_TRUE(IsDayofMonth(Moment(2007, 1, 31), DayCodeLast, Wednesday));
  EXPECT_FALSE(IsDayofMonth(Moment(2007, 1, 24), DayCodeLast, Wednesday));
  // The 31st ends the month but is a Wednesday, so the weekday has to match as well.
  EXPECT_FALSE(IsDayofMonth(Moment(2007, 1, 31), DayCodeLast, Monday));
  // February of a leap year: the 29th is the last Thursday of 2024.
  EXPECT_TRUE(IsDayofMonth(Moment(2024, 2, 29), DayCodeLast, 5));
  // Adding 7 to the 22nd gives the 29th, which exists in this leap year. That makes the 22nd the
  // fourth Thursday but not the last.
  EXPECT_TRUE(IsDayofMonth(Moment(2024, 2, 22), DayCodeFourth, 5));
  EXPECT_FALSE(IsDayofMonth(Moment(2024, 2, 22), DayCodeLast, 5));
  // The date is the first Monday of its month and would match DayCodeFirst, so the result false
  // comes from the code alone.
  for (std::uint8_t Code : {0, 1, 15, 31, 37, 255})
    EXPECT_FALSE(IsDayofMonth(Moment(2007, 1, 1), Code, Monday)) << int{Code};
}

}  // namespace
}  // namespace vorlex
