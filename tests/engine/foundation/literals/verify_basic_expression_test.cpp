/*
 * Checks which literal texts are accepted for which field type, by running one table through
 * VerifyBasicExpression. Keywords match in any letter case but only for types they can fill:
 * CURRENT_TIME is refused for a date and accepted for a timestamp. The rows are independent, so
 * new ones can be added in any order.
 */
#include "engine/foundation/literals/verify_basic_expression.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

TEST(VerifyBasicExpression, LiteralsByType) {
  struct Row {
    const char* Text;
    std::uint16_t DataType;
    bool Expected;
  };
  // A blob accepts the empty text and refuses "x", while the string and byte types take arbitrary
  // text. The last row passes a bare type number and still expects true, so a type without a check
  // of its own must not cause a refusal.
  const Row rows[] = {
      {"", VORLEX_TYPE_BLOB, true},
      {"x", VORLEX_TYPE_BLOB, false},
      {"anything at all", VORLEX_TYPE_ZSTRING, true},
      {"zz", VORLEX_TYPE_BYTES, true},
      {"zz", VORLEX_TYPE_VARBYTES, true},
      {"current_date", VORLEX_TYPE_DATE, true},
      {"2007-1-5", VORLEX_TYPE_DATE, true},
      {"2007-02-30", VORLEX_TYPE_DATE, false},
      {"CURRENT_TIME", VORLEX_TYPE_DATE, false},
      {"Current_Time", VORLEX_TYPE_TIME, true},
      {"13:45", VORLEX_TYPE_TIME, true},
      {"25:00", VORLEX_TYPE_TIME, false},
      {"current_timestamp", VORLEX_TYPE_TIMESTAMP, true},
      {"CURRENT_DATE", VORLEX_TYPE_TIMESTAMP, true},
      {"CURRENT_TIME", VORLEX_TYPE_TIMESTAMP, true},
      {"2020-03-04 10:00", VORLEX_TYPE_TIMESTAMP, true},
      {"2020-03-04", VORLEX_TYPE_TIMESTAMP, true},
      {"yesterday", VORLEX_TYPE_TIMESTAMP, false},
      {"true", VORLEX_TYPE_BOOL, true},
      {"yes", VORLEX_TYPE_BOOL, false},
      {"-32768", VORLEX_TYPE_INT16, true},
      {"32768", VORLEX_TYPE_INT16, false},
      {"65535", VORLEX_TYPE_UINT16, true},
      {"-1", VORLEX_TYPE_UINT16, false},
      {"2147483647", VORLEX_TYPE_INT32, true},
      {"2147483648", VORLEX_TYPE_INT32, false},
      {"9223372036854775807", VORLEX_TYPE_INT64, true},
      {"1.5", VORLEX_TYPE_FLOAT, true},
      {"1.5.5", VORLEX_TYPE_FLOAT, false},
      {"12.25", VORLEX_TYPE_BCD, true},
      {"abc", VORLEX_TYPE_BCD, false},
      {"whatever", 99, true},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the message names the text and type
  // because rows carry no label.
  for (const Row& row : rows) {
    EXPECT_EQ(VerifyBasicExpression(row.Text, row.DataType), row.Expected)
        << "'" << row.Text << "' for type " << row.DataType;
  }
}

}  // namespace
}  // namespace vorlex
