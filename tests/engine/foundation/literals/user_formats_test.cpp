// Dates, times and numbers in a user's formats: reading with the field order
// of a format, two-digit years around the clock's year, and writing with the
// format letters under the current format settings.
#include <gtest/gtest.h>

#include <optional>

#include "engine/foundation/literals/convert_error.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/literals/user_date_reading.h"
#include "engine/foundation/literals/user_number_formats.h"
#include "literal_test_support.h"

namespace vorlex {
namespace {

using testing::Moment;

// The clock stands at noon on 2007-06-15 in each test of this fixture, because the century of a
// two-digit year depends on the current year. A test may open a further clock scope for another
// year.
class UserFormats : public ::testing::Test {
 protected:
  UserFormats() : FClock(testing::NoonOf(2007, 6, 15)) {}
  TFixedClockScope FClock;
};

TEST_F(UserFormats, CurrentYearComesFromTheEngineClock) {
  EXPECT_EQ(GetCurrentYear(), 2007);
  TFixedClockScope Later(testing::NoonOf(2031, 2, 1));
  EXPECT_EQ(GetCurrentYear(), 2031);
}

// The separator comes from the format, even when it stands after the last letter: "y m d*" reads
// "2007*1*5". The letters then give the order of the parts. A two-digit year below the threshold
// goes to the next century, so with 1957 as threshold 57 is 1957 and 56 is 2056.
TEST_F(UserFormats, ReadingDates) {
  struct TCase {
    const char* Text;
    const char* Format;
    // No value means that the text must be refused.
    std::optional<TDateTime> Expected;
  };
  const TCase Cases[] = {
      {"05.01.07", "dd.mm.yy", Moment(2007, 1, 5)},
      {"01/05/2007", "mm/dd/yyyy", Moment(2007, 1, 5)},
      {"5.1.2007", "d.m.yy", Moment(2007, 1, 5)},
      {"2007-1-5", "yyyy-mm-dd", Moment(2007, 1, 5)},
      {"2007 1 5", "y m d", std::nullopt},  // blanks in the format are no separator
      {"2007*1*5", "y m d*", Moment(2007, 1, 5)},
      {"05.01.60", "dd.mm.yy", Moment(1960, 1, 5)},  // 2007 - 50 = 1957 is the threshold
      {"05.01.57", "dd.mm.yy", Moment(1957, 1, 5)},
      {"05.01.56", "dd.mm.yy", Moment(2056, 1, 5)},
      {"05.01.007", "dd.mm.yy", Moment(7, 1, 5)},  // three characters: as written
      {"5.1. 7", "d.m.y", Moment(2007, 1, 5)},
      {"20070105", "yyyymmdd", std::nullopt},  // no separator: every text fails
      {"2007.01.05", "yyyymmdd", std::nullopt},
      {"29.02.07", "dd.mm.yy", std::nullopt},
      {"05.01", "dd.mm.yy", std::nullopt},
      {"05.01.07.1", "dd.mm.yy", std::nullopt},  // the last part is the rest
      {"05-01-07", "dd.mm.yy", std::nullopt},
      {"", "dd.mm.yy", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Text << " / " << C.Format);
    TDateTime Value;
    ASSERT_EQ(TryFormatStrToDate(C.Text, C.Format, Value), C.Expected.has_value());
    if (C.Expected) {
      EXPECT_EQ(Value, *C.Expected);
    } else {
      // The inner handler checks the message and then rethrows, so that the outer check still sees
      // the exception and its type.
      EXPECT_THROW(
          {
            try {
              FormatStrToDate(C.Text, C.Format);
            } catch (const EConvertError& E) {
              EXPECT_EQ(std::string(E.what()), std::string("'") + C.Text + "' is not a valid date");
              throw;
            }
          },
          EConvertError);
    }
  }
}

TEST_F(UserFormats, TwoDigitYearsFollowTheClock) {
  // "07" is 2007 while the current year lies from 1958 to 2057.
  for (int Year : {1958, 2007, 2057}) {
    // 1958 - 50 = 1908 leaves 1907 just below the threshold, so 07 moves up to 2007; 2057 - 50 =
    // 2007 is the threshold itself. These are the two ends of the range.
    TFixedClockScope Clock(testing::NoonOf(Year, 1, 1));
    EXPECT_EQ(FormatStrToDate("05.01.07", "dd.mm.yy"), Moment(2007, 1, 5)) << Year;
  }
  // The threshold is now 1957 - 50 = 1907, so 07 stays in that century.
  TFixedClockScope Early(testing::NoonOf(1957, 12, 31));
  EXPECT_EQ(FormatStrToDate("05.01.07", "dd.mm.yy"), Moment(1907, 1, 5));
  // The threshold is 2058 - 50 = 2008, so 2007 falls below it and becomes 2107.
  TFixedClockScope Late(testing::NoonOf(2058, 1, 1));
  EXPECT_EQ(FormatStrToDate("05.01.07", "dd.mm.yy"), Moment(2107, 1, 5));
}

TEST_F(UserFormats, ReadingTimes) {
  // The result of the encoding is not checked, so the cases may pass just times that exist.
  auto Time = [](int H, int M, int S, int Z) {
    TDateTime Value;
    TryEncodeTime(H, M, S, Z, Value);
    return Value;
  };
  struct TCase {
    const char* Text;
    const char* Format;
    std::optional<TDateTime> Expected;
  };
  // An AM/PM mark in the format switches to the 12-hour clock: 12 AM is hour 0, 12 PM stays 12,
  // and 1 PM is 13. Without the mark in the format, a PM in the text makes it invalid.
  const TCase Cases[] = {
      {"01:02:03 PM", "hh:mm:ss AM/PM", Time(13, 2, 3, 0)},
      {"01:02:03 am", "hh:mm:ss AM/PM", Time(1, 2, 3, 0)},
      {"12:02:03 AM", "hh:mm:ss AM/PM", Time(0, 2, 3, 0)},
      {"12:02:03", "hh:mm:ss AM/PM", Time(0, 2, 3, 0)},  // no AM or PM counts as AM
      {"12:02 PM", "hh:mm ampm", Time(12, 2, 0, 0)},
      {"13:02:03", "hh:mm:ss", Time(13, 2, 3, 0)},
      {"13:02:03.250", "hh:mm:ss.zzz", Time(13, 2, 3, 250)},
      {"13:02:03.250", "hh:mm:ss:zzz", Time(13, 2, 3, 250)},  // "." when no ":" is left
      {"13.02", "hh.mm", Time(13, 2, 0, 0)},
      {"02:13", "mm:hh", Time(13, 2, 0, 0)},
      {"13:02", "hh:nn", Time(13, 0, 0, 0)},  // "n" is no field letter: the minutes are skipped
      {"13", "hh", Time(13, 0, 0, 0)},
      {"13:02:03", "hh:mm", Time(13, 2, 0, 0)},  // a part without a field is skipped
      {"13:02:03 PM", "hh:mm:ss", std::nullopt},
      {"24:00", "hh:mm", std::nullopt},
      {"13:02:03", "hh:mm:ss.zzz", std::nullopt},  // the milliseconds part is empty
      {"", "hh:mm", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Text << " / " << C.Format);
    TDateTime Value;
    ASSERT_EQ(TryFormatStrToTime(C.Text, C.Format, Value), C.Expected.has_value());
    if (C.Expected) {
      // Stored forms are compared because two fractions of a day may differ in the last bits and
      // still mean the same millisecond.
      EXPECT_EQ(DateTimeToTimeStamp(Value), DateTimeToTimeStamp(*C.Expected));
    } else {
      try {
        FormatStrToTime(C.Text, C.Format);
        // Reached when nothing was thrown; unlike a fatal failure it lets the remaining cases run.
        ADD_FAILURE() << "no error";
      } catch (const EConvertError& E) {
        EXPECT_EQ(std::string(E.what()), std::string("'") + C.Text + "' is not a valid time");
      }
    }
  }
}

TEST_F(UserFormats, ReadingDatesAndTimes) {
  const TDateTime Value =
      FormatStrToDateTime("05.01.1850 01:02:03 PM", "dd.mm.yyyy", "hh:mm:ss AM/PM");
  // The date lies before day 0, so the time is subtracted in the value, yet the stored form counts
  // it forward from midnight: 13:02:03 is 46923 seconds, or 46923000 milliseconds.
  const TTimeStamp Expected{static_cast<std::int32_t>(DayNumberFromDate(1850, 1, 5)),
                            (13 * 3600 + 2 * 60 + 3) * 1000};
  EXPECT_EQ(DateTimeToTimeStamp(Value), Expected);
  struct TCase {
    const char* Text;
    const char* DateFormat;
    const char* TimeFormat;
    const char* Message;
  };
  // The message tells which stage failed. A missing part or an empty format is reported with the
  // whole text; once the text is split, a bad date or time is reported with that part alone.
  const TCase Failures[] = {
      {"05.01.2007", "dd.mm.yyyy", "hh:mm", "'05.01.2007' is not a valid date and time"},
      {"05.01.2007 10:00", "", "hh:mm", "'05.01.2007 10:00' is not a valid date and time"},
      {"05.01.2007 10:00", "dd.mm.yyyy", "", "'05.01.2007 10:00' is not a valid date and time"},
      {" 10:00", "dd.mm.yyyy", "hh:mm", "' 10:00' is not a valid date and time"},
      {"32.01.2007 10:00", "dd.mm.yyyy", "hh:mm", "'32.01.2007' is not a valid date"},
      {"05.01.2007 10:60", "dd.mm.yyyy", "hh:mm", "'10:60' is not a valid time"},
  };
  for (const auto& C : Failures) {
    try {
      FormatStrToDateTime(C.Text, C.DateFormat, C.TimeFormat);
      ADD_FAILURE() << C.Text;
    } catch (const EConvertError& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
    TDateTime Ignored;
    // The form without exceptions must refuse the same inputs.
    EXPECT_FALSE(TryFormatStrToDateTime(C.Text, C.DateFormat, C.TimeFormat, Ignored));
  }
}

TEST_F(UserFormats, WritingWithFormatLetters) {
  TLocaleSettings Settings;
  GetDefaultLocaleSettings(0, Settings);
  Settings.DateSeparator = '/';
  // A separator other than ":" shows that a ":" in a format is replaced by the setting: "hh:mm:ss"
  // writes 13.04.05.
  Settings.TimeSeparator = '.';
  Settings.ShortDateFormat = "d/m/yyyy";
  Settings.LongDateFormat = "dddd d mmmm yyyy";
  Settings.ShortTimeFormat = "h:nn";
  Settings.LongTimeFormat = "hh:nn:ss";
  // Unusual texts tell the two kinds of mark apart: "ampm" writes these settings, while "am/pm"
  // and "a/p" copy their letters from the format.
  Settings.TimeAMString = "vm";
  Settings.TimePMString = "nm";
  testing::TSettingsScope Scope(Settings);

  // The pair covers both sides of day 0 and both halves of the day. The morning hour 0 must appear
  // as 12 on a 12-hour clock, and "mm" must mean minutes after an hour but the month elsewhere.
  const TDateTime Afternoon = Moment(2007, 1, 5, 13, 4, 5, 67);  // a Friday
  const TDateTime Morning = Moment(1850, 11, 30, 0, 9, 0, 0);    // a Saturday
  struct TCase {
    const char* Format;
    const char* Afternoon;
    const char* Morning;
  };
  const TCase Cases[] = {
      {"yyyy-mm-dd", "2007-01-05", "1850-11-30"},
      {"d.m.yy", "5.1.07", "30.11.50"},
      {"y yyy", "07 2007", "50 1850"},
      {"ddd dddd", "Fri Friday", "Sat Saturday"},
      {"mmm mmmm", "Jan January", "Nov November"},
      {"ddddd", "5/1/2007", "30/11/1850"},
      {"dddddd", "Friday 5 January 2007", "Saturday 30 November 1850"},
      {"hh:mm:ss.zzz", "13.04.05.067", "00.09.00.000"},
      {"h:m:s.z", "13.4.5.67", "0.9.0.0"},
      {"h:n", "13.4", "0.9"},
      {"hh:nn am/pm", "01.04 pm", "12.09 am"},
      {"hh:nn AM/PM", "01.04 PM", "12.09 AM"},
      {"hh:nn Am/pM", "01.04 pM", "12.09 Am"},
      {"h a/p", "1 p", "12 a"},
      {"h A/P", "1 P", "12 A"},
      {"h ampm", "1 nm", "12 vm"},
      {"hh 'am/pm'", "13 am/pm", "00 am/pm"},  // quoted: no 12-hour clock
      {"hh h am/pm", "13 1 pm", "00 12 am"},   // only up to the next "h"
      {"aaa aaaa", "Fri Friday", "Sat Saturday"},
      {"a", "a", "a"},
      {"t", "13.04", "0.09"},
      {"tt", "13.04.05", "00.09.00"},
      {"c", "5/1/2007 13.04.05", "30/11/1850 00.09.00"},
      {"mm/dd", "01/05", "11/30"},
      {"\"dd\" 'mm' dd", "dd mm 05", "dd mm 30"},
      {"\"unterminated", "unterminated", "unterminated"},
      {"[dd]x", "[05]x", "[30]x"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Format);
    std::string Text;
    ASSERT_TRUE(TryFormatDateTime(C.Format, Afternoon, Text));
    EXPECT_EQ(Text, C.Afternoon);
    // The string still holds the afternoon's text, so a call that appended instead of replacing
    // would fail the next comparison.
    ASSERT_TRUE(TryFormatDateTime(C.Format, Morning, Text));
    EXPECT_EQ(Text, C.Morning);
  }
  // "c" writes no time at midnight.
  std::string Text;
  ASSERT_TRUE(TryFormatDateTime("c", Moment(2007, 1, 5), Text));
  EXPECT_EQ(Text, "5/1/2007");
  EXPECT_FALSE(TryFormatDateTime("c", -693594.0, Text));  // day number 0
}

TEST_F(UserFormats, InsertedFormatsStopAtTheSecondLevel) {
  TLocaleSettings Settings;
  GetDefaultLocaleSettings(0, Settings);
  // The format letters "ddddd" stand for the short date format, which here contains them again;
  // without a limit on the depth the expansion would not end.
  Settings.ShortDateFormat = "yyyy ddddd";  // inserts itself once more
  Settings.LongTimeFormat = "hh";
  testing::TSettingsScope Scope(Settings);
  std::string Text;
  ASSERT_TRUE(TryFormatDateTime("ddddd!", Moment(2007, 1, 5, 13, 0), Text));
  // The first level writes "2007 ", the inner "ddddd" writes nothing, and the "!" of the outer
  // format follows.
  EXPECT_EQ(Text, "2007 !");
  ASSERT_TRUE(TryFormatDateTime("c", Moment(2007, 1, 5, 13, 0), Text));
  // One blank comes from the short date format and the other from "c", which puts it between date
  // and time.
  EXPECT_EQ(Text, "2007  13");
}

TEST_F(UserFormats, NumbersWithADecimalCharacter) {
  // The result must depend on the character passed in and not on the current separator, so the
  // same checks run under both.
  for (char Current : {'.', ','}) {
    testing::TSettingsScope Scope(testing::SettingsWithDecimalSeparator(Current));
    SCOPED_TRACE(Current);
    EXPECT_EQ(FormatStrToFloat("3,25", ','), 3.25);
    EXPECT_EQ(FormatStrToFloat("3;25", ';'), 3.25);
    EXPECT_EQ(FormatStrToCurr("-3,25", ','), -32500);
    EXPECT_EQ(FloatToFormatStr(3.25, ','), "3,25");
    EXPECT_EQ(FloatToFormatStr(1.5e-7, ','), "1,5E-7");
    EXPECT_EQ(CurrToFormatStr(-32500, ';'), "-3;25");
  }
  // The separator is fixed here because the error message below shows it.
  testing::TSettingsScope Scope(testing::SettingsWithDecimalSeparator('.'));
  try {
    FormatStrToFloat("3,25,1", ',');
    ADD_FAILURE();
  } catch (const EConvertError& E) {
    // The message quotes the text after its commas were replaced by the current separator, not the
    // text as passed.
    EXPECT_EQ(std::string(E.what()), "'3.25.1' is not a valid floating point value");
  }
  double Value;
  EXPECT_FALSE(TryFormatStrToFloat("abc", ',', Value));
}

}  // namespace
}  // namespace vorlex
