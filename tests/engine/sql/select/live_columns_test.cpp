// Expression columns of a live result: each column name inside an
// expression reads the table's own field, whatever the column's place in
// the select list, so a live result gives row for row what the canned
// result of the same query gives.
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

class LiveColumnsTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable(*Database, "t", {{"a", false, 0}, {"b", false, 0}}, {{"1", "2"}});
  }

  // The rows of Sql, live (checking the result is the table's cursor) or
  // canned.
  TTuples Rows(const std::string& Sql, bool Live) {
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    EXPECT_EQ(Statement->GetLiveResult(), Live) << Sql;
    std::string Plan;
    return ResultCursorRows(*Statement->ExecuteStatement({}, {}, Plan));
  }
};

TEST_F(LiveColumnsTest, ExpressionColumnsReadTheTablesFields) {
  const struct {
    const char* Sql;
    TTuples Expected;
  } Cases[] = {
      {"SELECT a + b FROM t", {{"3"}}},
      {"SELECT a + b, a FROM t", {{"3", "1"}}},
      {"SELECT b, a, a - b FROM t", {{"2", "1", "-1"}}},
      {"SELECT b - a, b FROM t", {{"1", "2"}}},
      {"SELECT CASE WHEN a < b THEN b ELSE a END, a FROM t", {{"2", "1"}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    EXPECT_EQ(Rows(Case.Sql, true), Case.Expected);
    EXPECT_EQ(Rows(Case.Sql, false), Case.Expected);
  }
}

}  // namespace
}  // namespace vorlex::testing
