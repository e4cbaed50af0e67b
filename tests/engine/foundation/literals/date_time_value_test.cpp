// Calendar and stored forms: day numbers against proleptic Gregorian ordinals
// (python3's date.toordinal), the split of negative date-time values, and the
// round trip between values and stored forms.
#include "engine/foundation/literals/date_time_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

#include "engine/foundation/literals/ansi_literals.h"
#include "literal_test_support.h"

namespace vorlex {
namespace {

struct TOrdinalCase {
  int Year, Month, Day;
  std::int64_t Ordinal;
};

// date(Year, Month, Day).toordinal() from python3; the engine's day number is
// the same count.
constexpr TOrdinalCase kOrdinals[] = {
    {1, 1, 1, 1},
    {1, 12, 31, 365},
    {4, 2, 29, 1155},
    {100, 3, 1, 36219},
    {400, 2, 29, 145791},
    {1582, 10, 15, 577736},
    {1600, 2, 29, 584082},
    {1752, 9, 14, 639797},
    {1850, 6, 15, 675499},
    {1899, 12, 30, 693594},
    {1899, 12, 31, 693595},
    {1900, 2, 28, 693654},
    {1900, 3, 1, 693655},
    {2000, 2, 29, 730179},
    {2007, 1, 5, 732681},
    {2038, 1, 19, 744018},
    {9999, 12, 31, 3652059},
    {3719, 10, 10, 1358254},
    {1733, 4, 18, 632708},
    {4535, 1, 1, 1656010},
    {7476, 1, 31, 2730218},
    {555, 7, 3, 202528},
    {832, 10, 30, 303820},
    {9432, 3, 14, 3444675},
    {6154, 11, 12, 2247653},
};

TEST(DateTimeValue, DayNumbersAreProlepticGregorianOrdinals) {
  for (const auto& C : kOrdinals) {
    SCOPED_TRACE(::testing::Message() << C.Year << "-" << C.Month << "-" << C.Day);
    EXPECT_EQ(DayNumberFromDate(C.Year, C.Month, C.Day), C.Ordinal);
    TDateTime Value;
    ASSERT_TRUE(TryEncodeDate(C.Year, C.Month, C.Day, Value));
    EXPECT_EQ(DateTimeToTimeStamp(Value).Date, C.Ordinal);
    int Y, M, D;
    ASSERT_TRUE(DecodeDate(Value, Y, M, D));
    EXPECT_EQ(Y, C.Year);
    EXPECT_EQ(M, C.Month);
    EXPECT_EQ(D, C.Day);
  }
}

TEST(DateTimeValue, EveryDayOfTheYearsOneToNineThousandNineHundredNinetyNineRoundTrips) {
  // Walks the calendar day by day and checks that the day numbers are
  // consecutive; together with the ordinals above this pins every date.
  std::int64_t Expected = 1;
  for (int Year = 1; Year <= 9999; ++Year)
    for (int Month = 1; Month <= 12; ++Month)
      for (int Day = 1; Day <= DaysInMonth(Year, Month); ++Day, ++Expected) {
        if (DayNumberFromDate(Year, Month, Day) != Expected) {
          FAIL() << Year << "-" << Month << "-" << Day;
        }
        std::int64_t Y;
        int M, D;
        DateFromDayNumber(Expected, Y, M, D);
        if (Y != Year || M != Month || D != Day) FAIL() << "day number " << Expected;
      }
  EXPECT_EQ(Expected - 1, MaxDayNumber);
}

TEST(DateTimeValue, ValidDatesAndTimes) {
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(2007, 2, 29));
  EXPECT_FALSE(IsValidDate(0, 1, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_FALSE(IsValidDate(2007, 13, 1));
  EXPECT_FALSE(IsValidDate(2007, 4, 31));
  EXPECT_TRUE(IsValidTime(23, 59, 59, 999));
  EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 60, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 0, 0, 1000));
  EXPECT_FALSE(IsValidTime(-1, 0, 0, 0));
}

TEST(DateTimeValue, StoredFormsOfValuesOnBothSidesOfDayZero) {
  struct TCase {
    TDateTime Value;
    std::int32_t Date, Time;
  };
  const TCase Cases[] = {
      {0.0, 693594, 0},          {0.25, 693594, 21600000},  {1.5, 693595, 43200000},
      {-1.0, 693593, 0},         {-1.25, 693593, 21600000},  // 1899-12-29 06:00
      {-1.75, 693593, 64800000},                             // 1899-12-29 18:00
      {-0.25, 693594, 21600000},  // the fraction of day 0 taken as magnitude
      {-693593.0, 1, 0},          // 0001-01-01
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value);
    const TTimeStamp Stamp = DateTimeToTimeStamp(C.Value);
    EXPECT_EQ(Stamp.Date, C.Date);
    EXPECT_EQ(Stamp.Time, C.Time);
    if (C.Value != -0.25) {  // -0.25 and 0.25 share a stored form; 0.25 comes back
      EXPECT_DOUBLE_EQ(TimeStampToDateTime(Stamp), C.Value);
    }
  }
}

TEST(DateTimeValue, ATimeThatRoundsToAWholeDayMovesToTheNextCalendarDay) {
  // A time of day within half a millisecond of midnight is the start of the
  // following day, on both sides of day 0: before it the next calendar day
  // has the day number above, although the value is nearer the one below.
  struct TCase {
    TDateTime Value;
    std::int32_t Date;
  };
  const TCase Cases[] = {
      {1.9999999999, 693596},   // 1899-12-31 23:59:59.99999 -> 1900-01-01
      {-0.9999999999, 693595},  // 1899-12-30 23:59:59.99999 -> 1899-12-31
      {-1.9999999999, 693594},  // 1899-12-29 23:59:59.99999 -> 1899-12-30
      {-693592.9999999999, 3},  // 0001-01-02 23:59:59.99999 -> 0001-01-03
      {-1.99999999, 693593},    // 1899-12-29 23:59:59.999136: stays on its day
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << std::setprecision(17) << C.Value);
    const TTimeStamp Stamp = DateTimeToTimeStamp(C.Value);
    EXPECT_EQ(Stamp.Date, C.Date);
    EXPECT_EQ(Stamp.Time, C.Date == 693593 ? 86399999 : 0);
  }
  EXPECT_EQ(AnsiDateTimeToStr(-1.9999999999, true), "1899-12-30 00:00");
}

TEST(DateTimeValue, CombiningATimeWithADateBeforeDayZeroSubtractsIt) {
  const TDateTime Value = testing::Moment(1850, 6, 15, 10, 0);
  const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
  EXPECT_EQ(Stamp.Date, 675499);
  EXPECT_EQ(Stamp.Time, 36000000);
}

TEST(DateTimeValue, TimestampMillisecondsAndBack) {
  const TTimeStamp Stamp{733000, 45296789};
  const double MSecs = TimeStampToMSecs(Stamp);
  EXPECT_EQ(MSecs, 733000.0 * 86400000.0 + 45296789.0);
  TTimeStamp Back;
  ASSERT_TRUE(TryMSecsToTimeStamp(MSecs, Back));
  EXPECT_EQ(Back, Stamp);
  ASSERT_TRUE(TryMSecsToTimeStamp(MSecs + 0.4, Back));  // rounded to whole milliseconds
  EXPECT_EQ(Back, Stamp);
}

TEST(DateTimeValue, ValuesWithoutAStoredFormAreRefused) {
  TTimeStamp Stamp;
  EXPECT_FALSE(TryDateTimeToTimeStamp(std::numeric_limits<double>::quiet_NaN(), Stamp));
  EXPECT_FALSE(TryDateTimeToTimeStamp(std::numeric_limits<double>::infinity(), Stamp));
  EXPECT_FALSE(TryDateTimeToTimeStamp(1e300, Stamp));
  EXPECT_FALSE(TryDateTimeToTimeStamp(3e9, Stamp));  // day number beyond 32 bits
  EXPECT_EQ(DateTimeToTimeStamp(1e300), TTimeStamp{});
  EXPECT_FALSE(TryMSecsToTimeStamp(std::numeric_limits<double>::infinity(), Stamp));
  int Y, M, D;
  EXPECT_FALSE(DecodeDate(-693594.0, Y, M, D));  // day number 0
  EXPECT_FALSE(DecodeDate(2958466.0, Y, M, D));  // 10000-01-01
}

TEST(DateTimeValue, DayOfWeekInThePlatformNumbering) {
  EXPECT_EQ(DayOfWeekFromDayNumber(1), 2);                                // 0001-01-01 was a Monday
  EXPECT_EQ(DayOfWeekFromDayNumber(DayNumberFromDate(2007, 1, 7)), 1);    // Sunday
  EXPECT_EQ(DayOfWeekFromDayNumber(DayNumberFromDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeekFromDayNumber(0), 1);
  EXPECT_EQ(DayOfWeekFromDayNumber(-6), 2);
}

}  // namespace
}  // namespace vorlex
