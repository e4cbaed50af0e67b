// What a source table offers around the join reading: the evaluator's table
// services for source tables next to cursors, the field callback on rows
// without a record, the alias-set algebra and the join tree's shape after
// preparation (where each condition went).
#include "engine/expressions/evaluator/evaluator_table_services.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

// Fixture for tests that prepare SQL and then look inside the prepared query. SetUp fills three
// tables, Shape renders the join tree as one line of text to compare, and the tests below reach
// source tables, services and join filters directly.
class SourcesTest : public SqlTest {
 protected:
  void SetUp() override {
    // The base SetUp creates Database, so it has to run before the tables are made.
    SqlTest::SetUp();
    // The row counts matter to the read test: t (1, 2) and u (1, 5) match on a exactly once, while
    // v stays empty so that it can act as a driver without rows.
    MakeTable(*Database, "t", {{"a", false, 0}, {"x", false, 0}}, {{"1", "2"}});
    MakeTable(*Database, "u", {{"a", false, 0}, {"k", false, 0}}, {{"1", "5"}});
    MakeTable(*Database, "v", {{"a", false, 0}, {"k", false, 0}}, {});
  }

  // Where each condition of Sql went, as "owner->target(type): condition |
  // target scan" per join, then "WHERE: ..." and "SCAN: ...".
  std::string Shape(const std::string& Sql) {
    TDataQuery& Query = Prepare(Sql);
    std::string Text;
    // Joins hang on the table that owns them, so a table that owns none adds nothing. Three
    // comma-joined tables form a chain, a->b and then b->c.
    for (const auto& Table : PreparedQuery(Query).SourceTables()) {
      for (const auto& Join : Table->Joins()) {
        std::string Condition;
        std::string Scan;
        BuildExpressionLiteral(Join->GetJoinTokens(), Condition);
        BuildExpressionLiteral(Join->GetTarget()->GetJoinScanTokens(), Scan);
        Text += Table->GetAlias() + "->" + Join->GetTarget()->GetAlias() + "(" +
                GetJoinTypeText(Join->GetJoinType()) + "): " + Condition + " | " + Scan + "; ";
      }
    }
    std::string Where;
    std::string Scan;
    BuildExpressionLiteral(PreparedQuery(Query).WhereExpression().get(), Where);
    BuildExpressionLiteral(PreparedQuery(Query).ScanExpression().get(), Scan);
    return Text + "WHERE: " + Where + "; SCAN: " + Scan;
  }
};

// A column equality between two tables becomes the join condition, with the owner's column on the
// left however it was written. An OR or a sum over both tables stays in the scan expression and
// leaves a cartesian join. An inner join gives b.k = 5 up to WHERE, but a left outer join keeps
// it, since filtering afterwards would drop the rows of a that have no match. A right outer join
// turns into a left one owned by b.
TEST_F(SourcesTest, ConditionsGoWhereTheirTablesCanServeThem) {
  const struct {
    const char* Sql;
    const char* Shape;
  } Cases[] = {
      {"SELECT * FROM t a, u b WHERE a.a = b.a", "a->b(INNER JOIN): a.a = b.a | ; WHERE: ; SCAN: "},
      {"SELECT * FROM t a, u b WHERE b.a = a.a", "a->b(INNER JOIN): a.a = b.a | ; WHERE: ; SCAN: "},
      {"SELECT * FROM t a, u b WHERE a.a = b.a OR a.x = 1",
       "a->b(CARTESIAN JOIN):  | ; WHERE: ; SCAN: a.a = b.a OR a.x = 1"},
      {"SELECT * FROM t a, u b WHERE a.a + b.k > 3",
       "a->b(CARTESIAN JOIN):  | ; WHERE: ; SCAN: a.a + b.k > 3"},
      {"SELECT * FROM t a JOIN u b ON a.a = b.a AND b.k = 5",
       "a->b(INNER JOIN): a.a = b.a | ; WHERE: b.k = 5; SCAN: "},
      {"SELECT * FROM t a LEFT OUTER JOIN u b ON a.a = b.a AND b.k = 5",
       "a->b(LEFT OUTER JOIN): a.a = b.a AND b.k = 5 | ; WHERE: ; SCAN: "},
      {"SELECT * FROM t a JOIN u b ON a.a = b.a AND a.x + b.k > 3",
       "a->b(INNER JOIN): a.a = b.a | a.x + b.k > 3; WHERE: ; SCAN: "},
      {"SELECT * FROM t a RIGHT OUTER JOIN u b ON a.a = b.a",
       "b->a(LEFT OUTER JOIN): b.a = a.a | ; WHERE: ; SCAN: "},
      {"SELECT * FROM t a, u b, v c",
       "a->b(CARTESIAN JOIN):  | ; b->c(CARTESIAN JOIN):  | ; "
       "WHERE: ; SCAN: "},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    EXPECT_EQ(Shape(Case.Sql), Case.Shape);
  }
}

// Two sets agree when one contains the other, ignoring case and order, and the result is the
// larger: "b" with "a;b;c" gives "a;b;c". Two different single aliases disagree yet still yield
// "a;b", whereas "a;b" with "a;c" yields nothing.
TEST_F(SourcesTest, AliasSetsCombineAndConflict) {
  const struct {
    const char* A;
    const char* B;
    bool Agree;
    const char* Result;
  } Cases[] = {
      {"", "", true, ""},          {"a", "", true, "a"},          {"", "b", true, "b"},
      {"a", "A", true, "a"},       {"a", "b", false, "a;b"},      {"a;b", "b;a", true, "a;b"},
      {"a;b", "a;c", false, ""},   {"a;b;c", "b", true, "a;b;c"}, {"b", "a;b;c", true, "a;b;c"},
      {"a;d", "a;b;c", false, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.A) + " / " + Case.B);
    std::string Result;
    EXPECT_EQ(EvaluateAliases(Case.A, Case.B, Result), Case.Agree);
    EXPECT_EQ(Result, Case.Result);
  }
}

TEST_F(SourcesTest, TheEvaluatorAsksSourceTablesThroughTheirCursors) {
  TDataQuery& Query = Prepare("SELECT * FROM t a, u b");
  // Index 1 is "u b"; the name expected below is the table's own, "u", not its alias.
  TSourceTable& Table = *PreparedQuery(Query).SourceTables()[1];
  const TEvaluatorTableServices& Services = *EvaluatorTableServices();
  TExpToken Argument;
  std::string Name;
  ASSERT_TRUE(Services.ArgumentTableName(&Table, Argument, Name));
  EXPECT_EQ(Name, "u");
  // Starting from -1 shows that the 0 was written by the call.
  std::int32_t Last = -1;
  EXPECT_TRUE(Services.GetLastAutoIncID(&Table, Last));
  EXPECT_EQ(Last, 0);
  // A cursor is answered by the services installed before.
  ASSERT_TRUE(
      Services.ArgumentTableName(static_cast<TSafeObject*>(Table.GetCursor()), Argument, Name));
  EXPECT_EQ(Name, "u");
  int NotATable = 0;
  EXPECT_FALSE(Services.ArgumentTableName(&NotATable, Argument, Name));
  // A column without a source table reads as NULL.
  TExpToken Column;
  Column.TokenType = etFIELD;
  EvaluateExpressionFieldData(0, nullptr, Column);
  EXPECT_TRUE(Column.ValueIsNull);
}

TEST_F(SourcesTest, AnEmptyDriverReadsNoRowAndBuildsNoJoinFilter) {
  TDataQuery& Query = Prepare("SELECT * FROM v c, t a WHERE c.k = a.x NOJOINOPTIMIZE");
  EXPECT_FALSE(QueryFirstRecordRead(Query));
  // The filter is checked only after the first read, because preparation alone does not show
  // whether reading builds one.
  EXPECT_EQ(PreparedQuery(Query).SourceTables()[0]->Joins()[0]->GetJoinFilter(), nullptr);
  // With a driver row the join reads its target through a filter.
  TDataQuery& Joined = Prepare("SELECT * FROM t a, u b WHERE a.a = b.a NOJOINOPTIMIZE");
  EXPECT_TRUE(QueryFirstRecordRead(Joined));
  EXPECT_NE(PreparedQuery(Joined).SourceTables()[0]->Joins()[0]->GetJoinFilter(), nullptr);
  // The single matching pair was consumed by the first read.
  EXPECT_FALSE(QueryNextRecordRead(Joined));
}

}  // namespace
}  // namespace vorlex::testing
