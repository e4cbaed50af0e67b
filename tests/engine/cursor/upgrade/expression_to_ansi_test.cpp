// Default, minimum and maximum texts written in a locale's formats, read
// back in the engine's literal forms.
#include <gtest/gtest.h>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::testing {
namespace {

// Puts German-style separators and date order in force around each test. The settings live outside
// the fixture, so they are put back afterwards; otherwise tests run later would parse and format
// with them.
class ExpressionToAnsiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before SetLocaleSettings, as TearDown restores from this copy.
    GetLocaleSettings(Saved);
    // Starting from a copy leaves the settings not named below as they were found.
    TLocaleSettings German = Saved;
    German.DecimalSeparator = ',';
    German.ThousandSeparator = '.';
    German.DateSeparator = '.';
    German.ShortDateFormat = "dd.mm.yyyy";
    German.TimeSeparator = ':';
    German.ShortTimeFormat = "hh:mm";
    German.LongTimeFormat = "hh:mm:ss";
    SetLocaleSettings(German);
  }
  void TearDown() override { SetLocaleSettings(Saved); }
  TLocaleSettings Saved;
};

TEST_F(ExpressionToAnsiTest, LocaleTextsBecomeLiterals) {
  struct TCase {
    std::uint8_t DataType;
    std::string Text, Expected;
  };
  // Keywords match in either case and depend on the type: "now" is tried for timestamps, while
  // "date" in a string column is ordinary text. A text that is no date, such as "soon", comes back
  // unchanged, and "24.12.2001 18:30" becomes "2001-12-24 18:30" with no seconds added.
  const TCase Cases[] = {
      {VORLEX_TYPE_DATE, "date", "CURRENT_DATE"},
      {VORLEX_TYPE_DATE, "24.12.2001", "2001-12-24"},
      {VORLEX_TYPE_DATE, "soon", "soon"},
      {VORLEX_TYPE_FLOAT, "1,5", "1.5"},
      {VORLEX_TYPE_FLOAT, "-0,25", "-0.25"},
      {VORLEX_TYPE_BCD, "12,3456", "12.3456"},
      {VORLEX_TYPE_BCD, "7", "7"},
      {VORLEX_TYPE_TIME, "Time", "CURRENT_TIME"},
      {VORLEX_TYPE_TIME, "13:05", "13:05"},
      {VORLEX_TYPE_TIME, "13:05:30", "13:05:30"},
      {VORLEX_TYPE_TIMESTAMP, "now", "CURRENT_TIMESTAMP"},
      {VORLEX_TYPE_TIMESTAMP, "DATE", "CURRENT_DATE"},
      {VORLEX_TYPE_TIMESTAMP, "time", "CURRENT_TIME"},
      {VORLEX_TYPE_TIMESTAMP, "24.12.2001 18:30", "2001-12-24 18:30"},
      {VORLEX_TYPE_TIMESTAMP, "24.12.2001", "2001-12-24"},
      {VORLEX_TYPE_TIMESTAMP, "18:30", "18:30"},
      // Other types and empty texts stay as they are.
      {VORLEX_TYPE_INT32, "1,5", "1,5"},
      {VORLEX_TYPE_ZSTRING, "date", "date"},
      {VORLEX_TYPE_DATE, "", ""},
  };
  // The cast to int makes a failure print the type's number rather than a character.
  for (const TCase& Case : Cases)
    EXPECT_EQ(ConvertExpressionToAnsi(Case.Text, Case.DataType), Case.Expected)
        << int(Case.DataType) << " '" << Case.Text << "'";
}

}  // namespace
}  // namespace vorlex::testing
