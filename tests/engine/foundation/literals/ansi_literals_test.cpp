// The engine's literal texts: reading and writing of dates, times,
// timestamps, booleans, floats and fixed-point numbers, with their error
// messages and round trips.
#include "engine/foundation/literals/ansi_literals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/foundation/literals/convert_error.h"
#include "literal_test_support.h"

namespace vorlex {
namespace {

using testing::Moment;

// Expects Read to raise EConvertError with exactly Message.
template <typename TRead>
void ExpectConvertError(TRead Read, const std::string& Message) {
  // Only an EConvertError from Read reaches the handler. ADD_FAILURE records a failure without
  // throwing, and an exception of another type leaves this function and is reported by gtest as a
  // failure of the whole test.
  try {
    Read();
    ADD_FAILURE() << "no error, expected: " << Message;
  } catch (const EConvertError& E) {
    EXPECT_EQ(std::string(E.what()), Message);
  }
}

// One row of the date, time and date-time reading tests. Expected holds the day number, where
// 0001-01-01 is day 1, and the milliseconds since midnight; when it is empty, the Try form has to
// return false and the throwing form has to raise.
struct TReadCase {
  const char* Text;
  std::optional<TTimeStamp> Expected;  // none: not a valid literal
};

// Day numbers can be checked against each other: 2007-01-05 is 732681, and 2007-10-01 lies 269
// days later, which gives 732950.
TEST(AnsiDate, Reading) {
  const TReadCase Cases[] = {
      {"2007-01-05", TTimeStamp{732681, 0}},
      {"1-1-1", TTimeStamp{1, 0}},
      {"0001-01-01", TTimeStamp{1, 0}},
      {"2007-1-5", TTimeStamp{732681, 0}},
      {"2007-$A-01", TTimeStamp{732950, 0}},  // hexadecimal month: 2007-10-01
      {"2007- 1- 5", TTimeStamp{732681, 0}},  // blanks before a number
      {"9999-12-31", TTimeStamp{3652059, 0}},
      {"2000-02-29", TTimeStamp{730179, 0}},
      {"2007-02-29", std::nullopt},
      {"2007/01/05", std::nullopt},
      {"2007-01", std::nullopt},
      {"2007-01-05 ", std::nullopt},  // nothing may follow a number
      {"2007-01-05-", std::nullopt},
      {"-2007-01-05", std::nullopt},  // a negative year cannot be written
      {"0-01-01", std::nullopt},
      {"10000-01-01", std::nullopt},
      {"2007-13-01", std::nullopt},
      {"", std::nullopt},
      {"--", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDateTime Value;
    // ASSERT ends the whole test at the first mismatch, so the rows after it are not run. It also
    // keeps Value from being read when the conversion gave no result.
    ASSERT_EQ(TryStrToAnsiDate(C.Text, Value), C.Expected.has_value());
    if (C.Expected) {
      EXPECT_EQ(DateTimeToTimeStamp(Value), *C.Expected);
      // The throwing form must give the same TDateTime as the Try form, compared here without
      // going through a time stamp.
      EXPECT_EQ(StrToAnsiDate(C.Text), Value);
    } else {
      ExpectConvertError([&] { StrToAnsiDate(C.Text); },
                         std::string("'") + C.Text + "' is not a valid date");
    }
  }
}

TEST(AnsiTime, Reading) {
  // Builds the stamp of a time without a date, which lies on day DateDelta. Z is added as a plain
  // count of milliseconds: 10:20:30.5 is Ms(10, 20, 30, 5), or (620 * 60 + 30) * 1000 + 5 =
  // 37230005, and not half a second.
  auto Ms = [](int H, int M, int S, int Z) {
    return TTimeStamp{DateDelta, ((H * 60 + M) * 60 + S) * 1000 + Z};
  };
  // Blanks, tabs and line ends around a time are dropped, unlike after a date. AM or PM may stand
  // before or after the digits, 12 AM is hour 0, and PM adds 12 to hours below 12, so 13:00 PM
  // falls out of range while 13:00 AM stays 13:00.
  const TReadCase Cases[] = {
      {"10:20", Ms(10, 20, 0, 0)},
      {"10:20:30", Ms(10, 20, 30, 0)},
      {"10:20:30.5", Ms(10, 20, 30, 5)},  // the milliseconds as written
      {"10:20:30.500", Ms(10, 20, 30, 500)},
      {"10:20:30.50", Ms(10, 20, 30, 50)},
      {"12:00 AM", Ms(0, 0, 0, 0)},
      {"12:00 PM", Ms(12, 0, 0, 0)},
      {" 1:05pm ", Ms(13, 5, 0, 0)},
      {"1:05 p.m.", std::nullopt},
      {"am 11:15", Ms(11, 15, 0, 0)},
      {"13:00 AM", Ms(13, 0, 0, 0)},  // hours above 12 pass the 12-hour step
      {"13:00 PM", std::nullopt},
      {"\t23:59:59.999\r\n", Ms(23, 59, 59, 999)},
      {"0:0", Ms(0, 0, 0, 0)},
      {"$A:$1E", Ms(10, 30, 0, 0)},
      {"24:00", std::nullopt},
      {"10:60", std::nullopt},
      {"10", std::nullopt},
      {"10:20:30.1000", std::nullopt},
      {"10:20:60", std::nullopt},
      {"10:20:", std::nullopt},
      {"10:20.5", std::nullopt},
      {"10:-5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDateTime Value;
    ASSERT_EQ(TryStrToAnsiTime(C.Text, Value), C.Expected.has_value());
    if (C.Expected) {
      // Comparing stamps means comparing a day and whole milliseconds, so the binary rounding of
      // the day fraction in TDateTime does not matter.
      EXPECT_EQ(DateTimeToTimeStamp(Value), *C.Expected);
    } else {
      // The message quotes the text as it was passed in, so the expected one is built from the
      // same row.
      ExpectConvertError([&] { StrToAnsiTime(C.Text); },
                         std::string("'") + C.Text + "' is not a valid time");
    }
  }
}

TEST(AnsiDateTime, Reading) {
  // The first blank splits the text into a date and a time. Without a blank the text may be either
  // one alone, which is why 10:00 is read but 10:00 AM is refused: there 10:00 stands in the place
  // of the date. A blank with nothing after it is refused as well.
  const TReadCase Cases[] = {
      {"1850-06-15 10:00", TTimeStamp{675499, 36000000}},
      {"2007-01-05 10:20:30.5", TTimeStamp{732681, 37230005}},
      {"2007-01-05 1:00 PM", TTimeStamp{732681, 46800000}},
      {"10:00", TTimeStamp{DateDelta, 36000000}},  // a time on day 0
      {"2007-01-05", TTimeStamp{732681, 0}},
      {"0001-01-01 23:59", TTimeStamp{1, 86340000}},
      {"10:00 AM", std::nullopt},  // the part before the blank is no date
      {"2007-01-05 ", std::nullopt},
      {"2007-01-05  10:00", TTimeStamp{732681, 36000000}},  // the time part is trimmed
      {"2007-01-05T10:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDateTime Value;
    ASSERT_EQ(TryStrToAnsiDateTime(C.Text, Value), C.Expected.has_value());
    if (C.Expected) {
      EXPECT_EQ(DateTimeToTimeStamp(Value), *C.Expected);
    } else {
      ExpectConvertError([&] { StrToAnsiDateTime(C.Text); },
                         std::string("'") + C.Text + "' is not a valid date and time");
    }
  }
}

// The time text leaves out what is zero at its end: seconds appear only when there are seconds or
// more to show, and milliseconds only behind non-zero seconds. In the third row 10:20:00.500 is
// therefore written as 10:20.
TEST(AnsiDateTime, Writing) {
  struct TCase {
    TDateTime Value;
    const char* Date;
    const char* Time24;
    const char* Time12;
  };
  const TCase Cases[] = {
      {Moment(1, 1, 1), "0001-01-01", "00:00", "12:00 AM"},
      {Moment(99, 1, 5, 12, 0), "0099-01-05", "12:00", "12:00 PM"},
      {Moment(2007, 1, 5, 10, 20, 0, 500), "2007-01-05", "10:20", "10:20 AM"},
      {Moment(2007, 1, 5, 10, 20, 30, 50), "2007-01-05", "10:20:30.50", "10:20:30.50 AM"},
      {Moment(2007, 1, 5, 23, 59, 59, 999), "2007-01-05", "23:59:59.999", "11:59:59.999 PM"},
      {Moment(1850, 6, 15, 13, 5, 7), "1850-06-15", "13:05:07", "01:05:07 PM"},
      {Moment(9999, 12, 31, 0, 0, 1), "9999-12-31", "00:00:01", "12:00:01 AM"},
  };
  for (const auto& C : Cases) {
    // The date text is different in each row, so it is enough to tell which row failed.
    SCOPED_TRACE(C.Date);
    EXPECT_EQ(AnsiDateToStr(C.Value), C.Date);
    EXPECT_EQ(AnsiTimeToStr(C.Value, true), C.Time24);
    EXPECT_EQ(AnsiTimeToStr(C.Value, false), C.Time12);
    EXPECT_EQ(AnsiDateTimeToStr(C.Value, true), std::string(C.Date) + " " + C.Time24);
    // What is written reads back as what it says.
    const TTimeStamp Stamp = DateTimeToTimeStamp(C.Value);
    // The 12-hour text is read back here and compared below in its 24-hour form, so a wrong AM or
    // PM would show up as a different hour.
    const TTimeStamp Back =
        DateTimeToTimeStamp(StrToAnsiDateTime(AnsiDateTimeToStr(C.Value, false)));
    EXPECT_EQ(Back.Date, Stamp.Date);
    // The times are compared as texts because the stamps need not be equal: 10:20:00.500 is
    // written without its half second and comes back as 10:20:00.000.
    EXPECT_EQ(AnsiTimeToStr(TimeStampToDateTime(Back), true), C.Time24);
  }
  // Day values count from DateDelta, so -693594.0 is day number 0, one day before 0001-01-01.
  // Values that cannot be written give an empty text instead of an error.
  EXPECT_EQ(AnsiDateToStr(-693594.0), "");  // day number 0 has no literal
  EXPECT_EQ(AnsiDateTimeToStr(-693594.0, true), "");
  EXPECT_EQ(AnsiDateToStr(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(AnsiTimeToStr(std::numeric_limits<double>::infinity(), true), "");
}

TEST(AnsiDateTime, EveryMillisecondOfTheSecondsRoundTrips) {
  // The unpadded milliseconds read back as written: 10:20:30.5 is 5 ms.
  for (int MSec = 0; MSec < 1000; ++MSec) {
    // The 30 seconds matter. With zero seconds the milliseconds would not be written at all, and
    // the stamps compared below would differ for every MSec but 0.
    const TDateTime Value = Moment(2020, 2, 29, 10, 20, 30, MSec);
    const std::string Text = AnsiDateTimeToStr(Value, true);
    EXPECT_EQ(DateTimeToTimeStamp(StrToAnsiDateTime(Text)), DateTimeToTimeStamp(Value)) << Text;
  }
}

// Case does not matter when reading, but the whole text must be one of the two words. Blanks are
// not trimmed here, although the time and float readers accept them.
TEST(AnsiBoolean, ReadingAndWriting) {
  EXPECT_EQ(AnsiBooleanToStr(true), "True");
  EXPECT_EQ(AnsiBooleanToStr(false), "False");
  EXPECT_TRUE(StrToAnsiBoolean("true"));
  EXPECT_TRUE(StrToAnsiBoolean("TRUE"));
  EXPECT_TRUE(StrToAnsiBoolean("tRuE"));
  EXPECT_FALSE(StrToAnsiBoolean("False"));
  EXPECT_TRUE(StrToAnsiBoolean(AnsiBooleanToStr(true)));
  for (const char* Text : {"T", "1", " TRUE", "TRUE ", "", "yes", "FALSE."}) {
    bool Value;
    // Value is left uninitialised on purpose of the check: only the returned flag is looked at,
    // never the variable.
    EXPECT_FALSE(TryStrToAnsiBoolean(Text, Value)) << Text;
  }
  ExpectConvertError([] { StrToAnsiBoolean("1"); }, "'1' is not a valid boolean");
}

// A value with its expected text, used twice: for writing, and for reading the text back.
struct TFloatWriteCase {
  double Value;
  const char* Text;
};

// Expected texts from python3's '%.15g' with the exponent written the
// engine's way ("1E15", "1.5E-7").
constexpr TFloatWriteCase kFloatTexts[] = {
    {0.0, "0"},
    {0.1, "0.1"},
    {0.3333333333333333, "0.333333333333333"},
    {0.6666666666666666, "0.666666666666667"},
    {123456789012345.0, "123456789012345"},
    {1234567890123456.0, "1.23456789012346E15"},
    {1000000000000000.0, "1E15"},
    {999999999999999.5, "1E15"},
    {99999999999999.95, "100000000000000"},
    {0.0001, "0.0001"},
    {1e-05, "1E-5"},
    {1.5e-07, "1.5E-7"},
    {5e-324, "4.94065645841247E-324"},
    {1.7976931348623157e+308, "1.79769313486232E308"},
    {-2.5, "-2.5"},
    {100.0, "100"},
    {100000000000000.0, "100000000000000"},
    {12345.678, "12345.678"},
    {0.30000000000000004, "0.3"},
    {-0.00012345678901234567, "-0.000123456789012346"},
    {9.223372036854776e+18, "9.22337203685478E18"},
    {3.0000000000000004e-05, "3E-5"},
    {9.999999999999999e-05, "0.0001"},
};

// The value is rounded to 15 digits first, and the form is chosen from the rounded result. So
// 999999999999999.5 becomes 1E15 and 9.999999999999999e-05 becomes 0.0001. Plain digits are used
// from 0.0001 up to 15 digits before the point, and the exponent form outside that range.
TEST(AnsiFloat, WritingInTheGeneralFormOf15Digits) {
  for (const auto& C : kFloatTexts) EXPECT_EQ(AnsiFloatToStr(C.Value), C.Text) << C.Value;
  // These texts go one way only: the reader refuses INF and NAN, as the table in the Reading test
  // shows.
  EXPECT_EQ(AnsiFloatToStr(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(AnsiFloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(AnsiFloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  // The sign of a NaN is written, while the sign of a negative zero is dropped.
  EXPECT_EQ(AnsiFloatToStr(-std::numeric_limits<double>::quiet_NaN()), "-NAN");
  EXPECT_EQ(AnsiFloatToStr(-0.0), "0");
  EXPECT_EQ(AnsiFloatToStr(1.0L / 3.0L), "0.333333333333333");  // 80-bit input
}

// The text has to survive the round trip, the value need not: 0.30000000000000004 is written as
// 0.3 and comes back as the double nearest to 0.3.
TEST(AnsiFloat, WrittenTextsReadBackTo15Digits) {
  for (const auto& C : kFloatTexts) {
    if (C.Value == std::numeric_limits<double>::max()) {
      // 15 digits round the largest float up beyond the float range.
      double Value;
      // The text 1.79769313486232E308 lies above the maximum 1.7976931348623157E308, so it is
      // refused like any other overflow.
      EXPECT_FALSE(TryStrToAnsiFloat(C.Text, Value));
      continue;
    }
    const double Back = StrToAnsiFloat(C.Text);
    EXPECT_EQ(AnsiFloatToStr(Back), C.Text);
    // Zero is left out because 0 / 0 is a NaN, which EXPECT_NEAR never accepts. For the others,
    // rounding to 15 digits shifts a value by at most 5e-15 of its size, which is inside the 1e-14
    // allowed.
    if (C.Value != 0) {
      EXPECT_NEAR(Back / C.Value, 1.0, 1e-14) << C.Text;
    }
  }
}

TEST(AnsiFloat, Reading) {
  struct TCase {
    const char* Text;
    std::optional<double> Expected;
  };
  // Too small and too large are treated differently: 1e-400 is read as 0, while 1e400 is an error.
  // Digits on one side of the point are enough, but a lone point, an exponent without digits and a
  // blank between digits are refused.
  const TCase Cases[] = {
      {"1.5", 1.5},
      {"  -1.5  ", -1.5},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E-3", 0.001},
      {"-2.5e+2", -250.0},
      {"0.1", 0.1},
      {"1e-400", 0.0},
      {"000123", 123.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1,5", std::nullopt},
      {"--1", std::nullopt},
      {"1 2", std::nullopt},
      {"INF", std::nullopt},
      {"NAN", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5x", std::nullopt},
      {"e5", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    double Value;
    ASSERT_EQ(TryStrToAnsiFloat(C.Text, Value), C.Expected.has_value());
    if (C.Expected) {
      // Exact equality is meant: the reader must arrive at the same double as the compiler does
      // for the literal in the table.
      EXPECT_EQ(Value, *C.Expected);
    } else {
      ExpectConvertError([&] { StrToAnsiFloat(C.Text); },
                         std::string("'") + C.Text + "' is not a valid floating point value");
    }
  }
}

TEST(AnsiFloat, TheCurrentDecimalSeparatorIsAcceptedAsWell) {
  // The scope is a named variable so that it lasts until the end of the test and covers the
  // message check as well.
  testing::TSettingsScope Scope(testing::SettingsWithDecimalSeparator(','));
  EXPECT_EQ(StrToAnsiFloat("1.5"), 1.5);
  EXPECT_EQ(StrToAnsiFloat("1,5"), 1.5);
  // Only reading follows the setting. Writing keeps the point, so a written literal does not
  // depend on the current separator.
  EXPECT_EQ(AnsiFloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToAnsiCurr("2,25"), 22500);
  EXPECT_EQ(AnsiCurrToStr(22500), "2.25");
  // The message shows the text after "." became the current separator.
  ExpectConvertError([] { StrToAnsiFloat("1.5.0"); },
                     "'1,5,0' is not a valid floating point value");
}

// TCurrency is a whole number of ten-thousandths, so 12.5 is 125000. Halves go to the even
// neighbour: 0.00015 is 1.5 units and gives 2, 0.00025 is 2.5 units and also gives 2, and
// 0.000250001 is just over the half and gives 3.
TEST(AnsiCurr, ReadingRoundsToFourDecimalsWithTiesToEven) {
  struct TCase {
    const char* Text;
    std::optional<TCurrency> Expected;
  };
  // The range is checked after rounding: 922337203685477.58074 rounds down to the largest value,
  // while ...58075 is a tie whose even neighbour is one too many. These 19 digits are more than a
  // double can hold. A huge exponent is an error unless the digits are all zero.
  const TCase Cases[] = {
      {"3", 30000},
      {"12.5", 125000},
      {"-0.00005", 0},  // a half goes to the even neighbour 0
      {"0.00005", 0},
      {"0.00015", 2},
      {"0.00025", 2},
      {"0.000250001", 3},
      {"-1.23455", -12346},
      {"1.5e2", 1500000},
      {"1e-5", 0},
      {"6e-5", 1},
      {"922337203685477.5807", 9223372036854775807LL},
      {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
      {"922337203685477.58074", 9223372036854775807LL},
      {"922337203685477.5808", std::nullopt},
      {"922337203685477.58075", std::nullopt},  // rounds up past the range
      {"-922337203685477.5809", std::nullopt},
      {"1e15", std::nullopt},
      {"0.0000000000000000000000000001", 0},
      {"1e99999999999", std::nullopt},
      {"0e99999999999", 0},
      {"12,5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TCurrency Value;
    ASSERT_EQ(TryStrToAnsiCurr(C.Text, Value), C.Expected.has_value());
    if (C.Expected) {
      EXPECT_EQ(Value, *C.Expected);
    } else {
      // Fixed-point errors use the wording of the float errors.
      ExpectConvertError([&] { StrToAnsiCurr(C.Text); },
                         std::string("'") + C.Text + "' is not a valid floating point value");
    }
  }
}

TEST(AnsiCurr, WritingAndRoundTrip) {
  struct TCase {
    TCurrency Value;
    const char* Text;
  };
  // Zeros at the end of the decimals are dropped, and a zero is written before the point. The
  // smallest value is a case of its own, since its magnitude does not fit in a signed 64-bit
  // integer.
  const TCase Cases[] = {
      {125000, "12.5"},
      {30000, "3"},
      {0, "0"},
      {1, "0.0001"},
      {-5000, "-0.5"},
      {-1, "-0.0001"},
      {9223372036854775807LL, "922337203685477.5807"},
      {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(AnsiCurrToStr(C.Value), C.Text);
    // Unlike floats, fixed-point values must come back exactly, up to both ends of the range.
    EXPECT_EQ(StrToAnsiCurr(C.Text), C.Value);
  }
}

}  // namespace
}  // namespace vorlex
