// Numbers in user formats with sections, under fixed separators.

#include <gtest/gtest.h>

#include "app/formatting/number_format.h"
#include "engine/foundation/locale/locale_settings.h"

namespace vorlex::testing {
namespace {

// Formatting reads separators from shared settings, not from an argument, so each test swaps them
// in and puts the old ones back.
class NumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetLocaleSettings(FSaved);
    TLocaleSettings Settings = FSaved;
    Settings.ThousandSeparator = ',';
    Settings.DecimalSeparator = '.';
    SetLocaleSettings(Settings);
  }
  // This also undoes separators a test sets for itself.
  void TearDown() override { SetLocaleSettings(FSaved); }

 private:
  TLocaleSettings FSaved;
};

TEST_F(NumberFormatTest, MoneyFormatsOfTheSummaryAndTheRate) {
  struct TCase {
    // Sections are positive, negative and zero. With an empty second section a negative value uses
    // the first one behind a minus sign; a written one, as in "(45.00)", gets no minus.
    const char* Format;
    // Counts ten-thousandths: 12345 is 1.2345. INT64_MIN has no positive counterpart in 64 bits,
    // so a plain negation would overflow.
    TCurrency Value;
    const char* Text;
  } Cases[] = {
      {"$#,##0.00;;Zero", 0, "Zero"},
      {"$#,##0.00;;Zero", 149985, "$15.00"},  // 14.9985 rounds half away from zero
      {"$#,##0.00;;Zero", 149949, "$14.99"},
      {"$#,##0.00;;Zero", 12345678900000, "$1,234,567,890.00"},
      {"$#,##0.00;;Zero", -12345, "-$1.23"},
      {"$#,##0.00;;Zero", 49, "Zero"},  // rounds to zero: the zero section
      {"#,##0.00;;Zero", 450000, "45.00"},
      {"#,##0.00;;Zero", 9999999, "1,000.00"},
      {"#,##0.00;(#,##0.00);Zero", -450000, "(45.00)"},
      {"0.##", 15000, "1.5"},
      {"\"about \"0\" h\"", 25000, "about 3 h"},
      {"#", 0, ""},
      {"$#,##0.00;;Zero", INT64_MIN, "-$922,337,203,685,477.58"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(FormatCurr(Case.Format, Case.Value), Case.Text) << Case.Format << " " << Case.Value;
  }
}

TEST_F(NumberFormatTest, FloatsRoundHalfAwayFromZeroOnTheirDecimalValue) {
  EXPECT_EQ(FormatFloat("#,##0.00;;Zero", 45.0), "45.00");
  EXPECT_EQ(FormatFloat("#,##0.00;;Zero", 0.0), "Zero");
  // Rounds to 0.00, so it takes the zero section and no minus sign is left.
  EXPECT_EQ(FormatFloat("#,##0.00;;Zero", -0.001), "Zero");
  EXPECT_EQ(FormatFloat("0.00", 2.675), "2.67");  // 2.67499999... in binary
  // 0.125 is exact in binary, a true tie, so it goes away from zero.
  EXPECT_EQ(FormatFloat("0.00", 0.125), "0.13");
  EXPECT_EQ(FormatFloat("0.00", 9.995), "9.99");
  // The carry adds a digit before the point.
  EXPECT_EQ(FormatFloat("0.00", 99.999), "100.00");
  EXPECT_EQ(FormatFloat("#,##0.0000", 1234567.0), "1,234,567.0000");
  EXPECT_EQ(FormatFloat("0.0000000", 125.0f * (1.0L / 60.0L)), "2.0833333");
}

// In the pattern ',' and '.' keep their roles whatever the settings are; only the output's
// characters change.
TEST_F(NumberFormatTest, SeparatorsComeFromTheFormatSettings) {
  TLocaleSettings Settings;
  GetLocaleSettings(Settings);
  Settings.ThousandSeparator = '.';
  Settings.DecimalSeparator = ',';
  SetLocaleSettings(Settings);
  EXPECT_EQ(FormatCurr("$#,##0.00;;Zero", 12345000), "$1.234,50");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
}

}  // namespace
}  // namespace vorlex::testing
