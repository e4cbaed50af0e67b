// ISO 8601 days and weeks. Every day from 1900 to 2100 is checked against the
// week years in iso_week_years.txt, generated with python3's datetime.
#include "engine/foundation/literals/iso_calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "literal_test_support.h"

namespace vorlex {
namespace {

using testing::Moment;

// One row of the week table: Start plus 7 * Weeks is the Start of the following week year.
struct TWeekYear {
  int Year;
  std::int64_t Start;  // day number of the Monday of week 1
  int Weeks;
};

// Parses rows of the shape "2007 2007-01-01 52"; the two char fields swallow the dashes of the
// date. An unset folder variable or a file that does not open gives an empty table, which the
// caller's size check reports.
std::vector<TWeekYear> LoadWeekYears() {
  const char* Folder = std::getenv("VORLEX_TEST_SOURCE_DIR");
  std::vector<TWeekYear> Years;
  if (Folder == nullptr) return Years;
  std::ifstream File(std::string(Folder) + "/iso_week_years.txt");
  std::string Line;
  while (std::getline(File, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::istringstream Fields(Line);
    int Year, Weeks, Y, M, D;
    char Dash1, Dash2;
    Fields >> Year >> Y >> Dash1 >> M >> Dash2 >> D >> Weeks;
    Years.push_back({Year, DayNumberFromDate(Y, M, D), Weeks});
  }
  return Years;
}

TEST(ISOCalendar, WeekNumberOfEveryDayFrom1900To2100) {
  const std::vector<TWeekYear> Years = LoadWeekYears();
  ASSERT_EQ(Years.size(), 203u) << "iso_week_years.txt not found through VORLEX_TEST_SOURCE_DIR";
  // A gap or overlap between rows would shift the expected weeks of a whole year, so the table is
  // checked for continuity first.
  for (std::size_t K = 0; K + 1 < Years.size(); ++K)
    ASSERT_EQ(Years[K].Start + 7 * Years[K].Weeks, Years[K + 1].Start) << Years[K].Year;

  // Days ascend, so the row index just moves forward. The table needs a row that starts after
  // 2100-12-31, since the search reads the row following the current one.
  std::size_t Current = 0;
  int Checked = 0;
  for (std::int64_t Day = DayNumberFromDate(1900, 1, 1); Day <= DayNumberFromDate(2100, 12, 31);
       ++Day) {
    while (Day >= Years[Current + 1].Start) ++Current;
    // With Monday 2007-01-01 as Start, 7 January gives 6 / 7 + 1 = 1 and 8 January gives 7 / 7 + 1
    // = 2.
    const int Expected = static_cast<int>((Day - Years[Current].Start) / 7 + 1);
    // 18:00 on the day, as a time must not change the week. Adding the fraction is right because
    // 1900-01-01 is already two days after day 0; before day 0 it would have to be subtracted.
    const TDateTime Value = static_cast<double>(Day - DateDelta) + 0.75;
    if (ISOWeekNumber(Value) != Expected) {
      std::int64_t Y;
      int M, D;
      DateFromDayNumber(Day, Y, M, D);
      FAIL() << Y << "-" << M << "-" << D << ": week " << ISOWeekNumber(Value) << ", expected "
             << Expected;
    }
    ++Checked;
  }
  // 201 years of 365 days plus 49 leap days, 1900 and 2100 having none.
  EXPECT_EQ(Checked, 73414);
}

TEST(ISOCalendar, SpotValuesFromGnuDate) {
  // date -d <day> +%G-W%V
  EXPECT_EQ(ISOWeekNumber(Moment(2004, 12, 31)), 53);  // 2004-W53
  EXPECT_EQ(ISOWeekNumber(Moment(2008, 12, 29)), 1);   // 2009-W01
  EXPECT_EQ(ISOWeekNumber(Moment(2010, 1, 3)), 53);    // 2009-W53
  EXPECT_EQ(ISOWeekNumber(Moment(2005, 1, 1)), 53);
  EXPECT_EQ(ISOWeekNumber(Moment(2007, 1, 1)), 1);
  EXPECT_EQ(ISOWeekNumber(Moment(2007, 12, 31)), 1);
  // Ends of the calendar and dates before day 0.
  EXPECT_EQ(ISOWeekNumber(Moment(1, 1, 1)), 1);        // a Monday
  EXPECT_EQ(ISOWeekNumber(Moment(9999, 12, 31)), 52);  // a Friday
  EXPECT_EQ(ISOWeekNumber(Moment(1850, 6, 15, 10, 0)), 24);
}

TEST(ISOCalendar, DayOfWeekAndDayOfYear) {
  EXPECT_EQ(ISODayOfWeek(Moment(2007, 1, 7)), 7);  // Sunday
  EXPECT_EQ(ISODayOfWeek(Moment(2007, 1, 1)), 1);  // Monday
  EXPECT_EQ(ISODayOfWeek(Moment(1899, 12, 30)), 6);
  // The value is -1.75: cutting toward zero gives day -1, a Friday, where rounding down would give
  // the Thursday.
  EXPECT_EQ(ISODayOfWeek(Moment(1899, 12, 29, 18, 0)), 5);
  EXPECT_EQ(ISODayOfYear(Moment(2008, 12, 31)), 366);
  EXPECT_EQ(ISODayOfYear(Moment(2007, 12, 31, 23, 59)), 365);
  EXPECT_EQ(ISODayOfYear(Moment(2007, 1, 1)), 1);
  // 31 + 28 + 1 = 60, again with a fraction below day 0.
  EXPECT_EQ(ISODayOfYear(Moment(1850, 3, 1, 6, 0)), 60);
}

}  // namespace
}  // namespace vorlex
