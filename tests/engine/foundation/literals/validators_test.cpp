// Integer texts and the validators that field definitions and SQL constants
// are checked with.
#include "engine/foundation/literals/validators.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/user_date_reading.h"
#include "literal_test_support.h"

namespace vorlex {
namespace {

// Reads every text at both widths, because the same digits can fit one and not the other:
// "$FFFFFFFF" is -1 in 32 bits but 4294967295 in 64. Leading blanks are skipped while a tab is
// not, and a sign may stand before decimal digits but not before a hexadecimal prefix.
TEST(IntegerText, Reading) {
  struct TCase {
    const char* Text;
    std::optional<std::int64_t> As32;  // none: not a 32-bit integer text
    std::optional<std::int64_t> As64;
  };
  const TCase Cases[] = {
      {"12", 12, 12},
      {" 12", 12, 12},
      {"   -7", -7, -7},
      {"+7", 7, 7},
      {"007", 7, 7},
      {"$A", 10, 10},
      {"xff", 255, 255},
      {"XfF", 255, 255},
      {"0x1F", 31, 31},
      {"0X1f", 31, 31},
      {"$FFFFFFFF", -1, 0xFFFFFFFFLL},  // hexadecimal is the bit pattern
      {"$7FFFFFFF", 2147483647, 2147483647},
      {"$100000000", std::nullopt, 0x100000000LL},
      {"$FFFFFFFFFFFFFFFF", std::nullopt, -1},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483648LL, -2147483648LL},
      {"2147483648", std::nullopt, 2147483648LL},
      {"-2147483649", std::nullopt, -2147483649LL},
      {"9223372036854775807", std::nullopt, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::nullopt, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt},  // nothing may follow the digits
      {"", std::nullopt, std::nullopt},
      {"  ", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"-$A", std::nullopt, std::nullopt},
      {"- 1", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"\t1", std::nullopt, std::nullopt},
      {"$G", std::nullopt, std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    std::int32_t V32;
    std::int64_t V64;
    ASSERT_EQ(TryReadInteger32(C.Text, V32), C.As32.has_value());
    // V32 and V64 start uninitialized, so a value is compared only where a successful read is
    // expected to have set it.
    if (C.As32) {
      EXPECT_EQ(V32, *C.As32);
    }
    ASSERT_EQ(TryReadInteger64(C.Text, V64), C.As64.has_value());
    if (C.As64) {
      EXPECT_EQ(V64, *C.As64);
    }
  }
}

// Tries each validator on both sides of both limits, so a bound that is off by one in either
// direction fails.
TEST(Validators, IntegerRanges) {
  struct TCase {
    bool (*Check)(std::string_view);
    const char* Name;
    // Below and Above lie one step outside the accepted range, Low and High are its ends. They are
    // texts because the outer values for IsALargeInt do not fit in any 64-bit signed integer.
    const char* Below;
    const char* Low;
    const char* High;
    const char* Above;
  };
  // The range of IsAChar starts at -127, so -128 is refused although a signed byte could hold it.
  const TCase Cases[] = {
      {IsAChar, "IsAChar", "-128", "-127", "127", "128"},
      {IsAByte, "IsAByte", "-1", "0", "255", "256"},
      {IsASmallInt, "IsASmallInt", "-32769", "-32768", "32767", "32768"},
      {IsAWord, "IsAWord", "-1", "0", "65535", "65536"},
      {IsAnInteger, "IsAnInteger", "-2147483649", "-2147483648", "2147483647", "2147483648"},
      {IsALargeInt, "IsALargeInt", "-9223372036854775809", "-9223372036854775808",
       "9223372036854775807", "9223372036854775808"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_FALSE(C.Check(C.Below));
    EXPECT_TRUE(C.Check(C.Low));
    EXPECT_TRUE(C.Check(C.High));
    EXPECT_FALSE(C.Check(C.Above));
    // A trailing blank or an empty text is refused whatever the range; "1" itself would fit every
    // row.
    EXPECT_FALSE(C.Check("1 "));
    EXPECT_FALSE(C.Check(""));
  }
  EXPECT_TRUE(IsAnInteger(" 12"));
  EXPECT_FALSE(IsAnInteger("12 "));
  // Hexadecimal texts go through the same range check: $FF is 255, the highest byte value.
  EXPECT_TRUE(IsAByte("$FF"));
}

TEST(Validators, LiteralsOfTheOtherTypes) {
  EXPECT_TRUE(IsABoolean("false"));
  EXPECT_FALSE(IsABoolean("0"));
  EXPECT_TRUE(IsAFloat("-1.5E3"));
  EXPECT_FALSE(IsAFloat("1.5.3"));
  // The limit is the largest 64-bit integer, 9223372036854775807, read as ten-thousandths; one
  // more ten-thousandth is out of range.
  EXPECT_TRUE(IsABCD("922337203685477.5807"));
  EXPECT_FALSE(IsABCD("922337203685477.5808"));
  EXPECT_TRUE(IsADate("2007-01-05"));
  // 2007 is not a leap year, so its February ends at 28.
  EXPECT_FALSE(IsADate("2007-02-29"));
  EXPECT_TRUE(IsATime("10:20:30.999"));
  // An hour without minutes is not a time, while a fraction after the seconds is accepted.
  EXPECT_FALSE(IsATime("10"));
  EXPECT_TRUE(IsADateTime("2007-01-05 10:20"));
  // Either half may stand alone, but when both are given both must be valid: an hour of 25 spoils
  // the text in the last check although its date is good.
  EXPECT_TRUE(IsADateTime("10:20"));
  EXPECT_TRUE(IsADateTime("2007-01-05"));
  EXPECT_FALSE(IsADateTime("2007-01-05 25:00"));
}

// The NonAnsi readers take their formats from the current settings and a missing year from the
// clock, so both are fixed before the first call.
TEST(Validators, DatesAndTimesUnderTheCurrentFormatSettings) {
  TLocaleSettings Settings;
  // Starting from the ANSI Standard values gives every field not set below a known content.
  GetDefaultLocaleSettings(0, Settings);
  Settings.ShortDateFormat = "dd.mm.yyyy";
  Settings.DateSeparator = '.';
  Settings.TimeSeparator = ':';
  Settings.TimeAMString = "vorm.";
  Settings.TimePMString = "nachm.";
  Settings.DecimalSeparator = ',';
  testing::TSettingsScope Scope(Settings);
  // The clock stands in June 2007. Without it the expected date for "5.1" would change with the
  // year in which the test runs.
  TFixedClockScope Clock(testing::NoonOf(2007, 6, 1));

  TDateTime Value;
  ASSERT_TRUE(TryStrToDateNonAnsi("05.01.2007", Value));
  EXPECT_EQ(Value, testing::Moment(2007, 1, 5));
  // Leading zeros may be left out, and the two-digit year 07 is read as 2007.
  ASSERT_TRUE(TryStrToDateNonAnsi("5.1.07", Value));
  EXPECT_EQ(Value, testing::Moment(2007, 1, 5));
  ASSERT_TRUE(TryStrToDateNonAnsi("5.1", Value));  // the current year
  EXPECT_EQ(Value, testing::Moment(2007, 1, 5));
  // The ANSI order that IsADate accepts is refused once the settings ask for day, month and year
  // with dots.
  EXPECT_FALSE(IsADateNonAnsi("2007-01-05"));
  EXPECT_FALSE(IsADateNonAnsi("31.02.2007"));
  EXPECT_FALSE(IsADateNonAnsi("1.2.3.4"));

  ASSERT_TRUE(TryStrToTimeNonAnsi("13:05:07", Value));
  // Time counts milliseconds since midnight: 13 * 3600000 + 5 * 60000 + 7 * 1000 = 47107000.
  EXPECT_EQ(DateTimeToTimeStamp(Value).Time, 47107000);
  // The afternoon text from the settings adds twelve hours, so 1:05 becomes 13:05.
  ASSERT_TRUE(TryStrToTimeNonAnsi("1:05 nachm.", Value));
  EXPECT_EQ(DateTimeToTimeStamp(Value).Time, 13 * 3600000 + 5 * 60000);
  // The fraction follows the decimal separator of the settings, here a comma, and adds 250
  // milliseconds.
  ASSERT_TRUE(TryStrToTimeNonAnsi("13:05:07,250", Value));
  EXPECT_EQ(DateTimeToTimeStamp(Value).Time, 47107250);
  // The English marker works beside the one in the settings. With a marker a bare hour is enough;
  // without one, "5" is refused below.
  ASSERT_TRUE(TryStrToTimeNonAnsi("5 PM", Value));
  EXPECT_EQ(DateTimeToTimeStamp(Value).Time, 17 * 3600000);
  EXPECT_FALSE(IsATimeNonAnsi("5"));
  // An hour above twelve contradicts a 12-hour marker.
  EXPECT_FALSE(IsATimeNonAnsi("13:00 PM"));
  EXPECT_FALSE(IsATimeNonAnsi("10:20:30:40"));

  EXPECT_TRUE(IsADateTimeNonAnsi("05.01.2007 13:05"));
  EXPECT_TRUE(IsADateTimeNonAnsi("05.01.2007"));
  EXPECT_TRUE(IsADateTimeNonAnsi("13:05"));
  EXPECT_FALSE(IsADateTimeNonAnsi("05.01.2007 25:05"));
}

}  // namespace
}  // namespace vorlex
