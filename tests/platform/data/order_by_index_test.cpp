// The index an SQL text's ORDER BY describes: its columns in order, the
// descending ones apart, and only the outer query's clause.

#include <gtest/gtest.h>

#include "platform/data/order_by_index.h"

namespace vorlex::testing {
namespace {

TEST(OrderByIndexTest, TheOuterOrderByGivesTheFieldsAndTheDescendingOnes) {
  struct TCase {
    const char* SQL;
    const char* Fields;  // null: no index
    const char* DescFields;
  } Cases[] = {
      {"SELECT * FROM t ORDER BY a", "a", ""},
      {"select * from t order by a desc, b ASC, c DESC", "a;b;c", "a;c"},
      {"SELECT * FROM t ORDER BY t.name, \"my col\", [other one]", "name;my col;other one", ""},
      {"SELECT * FROM t WHERE x IN (SELECT y FROM u ORDER BY y) ORDER BY z", "z", ""},
      {"SELECT * FROM t WHERE x IN (SELECT y FROM u ORDER BY y)", nullptr, ""},
      {"SELECT 'ORDER BY a' FROM t", nullptr, ""},
      {"SELECT * FROM t -- ORDER BY a\n", nullptr, ""},
      {"SELECT * FROM t ORDER BY a /* then */, b", "a;b", ""},
      {"SELECT * FROM t ORDER BY a\nRANGE 1 TO 10", "a", ""},
      {"SELECT * FROM t ORDER BY", nullptr, ""},
      // A column number needs the dataset's fields to be named.
      {"SELECT * FROM t ORDER BY 1", nullptr, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.SQL);
    const std::unique_ptr<TIndexDef> Index = IndexForOrderBy(Case.SQL, nullptr);
    if (Case.Fields == nullptr) {
      EXPECT_EQ(Index, nullptr);
      continue;
    }
    ASSERT_NE(Index, nullptr);
    EXPECT_EQ(Index->Fields(), Case.Fields);
    EXPECT_EQ(Index->DescFields(), Case.DescFields);
  }
}

}  // namespace
}  // namespace vorlex::testing
