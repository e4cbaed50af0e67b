// What INSERT, UPDATE, DELETE and the transaction statements leave in their
// query.
#include <string>
#include <vector>

#include "engine/sql/sources/source_table.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Parses data change and transaction statements without running them and checks the tree they
// leave. Targets and Values flatten the update fields and update values into strings, so one
// comparison covers number, order and content; in an UPDATE the entries at the same index are a
// column and the expression assigned to it. What belongs to the statement as a whole, such as the
// parameter count and the target table name, is read from the fixture's Statement, which describes
// the latest Parse.
std::vector<std::string> Targets(TDataQuery& Query) {
  std::vector<std::string> Names;
  for (const auto& Field : Query.UpdateFields()) {
    // Gives "x.a" for a qualified column and "b" for a bare one. The parentheses matter: without
    // them FieldName would be joined only to the qualified branch, and a bare column would come
    // out empty.
    Names.push_back((Field->TableQualifier.empty() ? "" : Field->TableQualifier + ".") +
                    Field->FieldName);
  }
  return Names;
}

std::vector<std::string> Values(TDataQuery& Query) {
  std::vector<std::string> Texts;
  for (const auto& Value : Query.UpdateValues()) Texts.push_back(Value->ExpressionText);
  return Texts;
}

TEST_F(SqlTest, InsertWithValues) {
  TDataQuery& Query = Parse("INSERT INTO t VALUES (1, 'a')");
  // Without a column list there is one "*" target however many values follow, so targets and
  // values need not be equal in number here. Its source column below, 15, is where VALUES begins.
  EXPECT_EQ(Targets(Query), std::vector<std::string>{"*"});
  EXPECT_EQ(Values(Query), (std::vector<std::string>{"1", "'a'"}));
  EXPECT_TRUE(Query.GetRequestLive());
  EXPECT_EQ(Statement->GetTargetTableName(), "t");
  // The "*" stands where the column list would have been.
  EXPECT_EQ(Query.UpdateFields()[0]->Expression->SourceColumn, 15);

  TDataQuery& Listed = Parse("INSERT INTO t AS x EXCLUSIVE (x.a, b) VALUES (?, UPPER(?))");
  EXPECT_EQ(Targets(Listed), (std::vector<std::string>{"x.a", "b"}));
  EXPECT_EQ(Values(Listed), (std::vector<std::string>{"?", "UPPER(?)"}));
  // A "?" inside a function call counts like one standing alone.
  EXPECT_EQ(Statement->GetParameterCount(), 2);
  EXPECT_TRUE(Listed.SourceTables()[0]->GetExclusive());
  EXPECT_EQ(Listed.SourceTables()[0]->GetAlias(), "x");
}

TEST_F(SqlTest, InsertWithSelect) {
  const char* Texts[] = {"INSERT INTO t SELECT * FROM u COMMIT INTERVAL 100",
                         "INSERT INTO t (SELECT * FROM u) COMMIT INTERVAL 100"};
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    TDataQuery& Query = Parse(Text);
    ASSERT_EQ(Query.GetSubQueries().size(), 1u);
    TDataQuery& Select = *Query.GetSubQueries()[0];
    EXPECT_EQ(Select.GetSubSelectType(), stInsertSelect);
    EXPECT_EQ(Select.GetKind(), skSelect);
    EXPECT_TRUE(Select.GetRequestLive());
    // The SELECT's own text stops before COMMIT and leaves out the parentheses of the second form;
    // the commit options belong to the outer INSERT.
    EXPECT_EQ(Select.GetStatementText(), "SELECT * FROM u");
    // COMMIT is never the correlation name of the SELECT's table.
    EXPECT_EQ(Select.SourceTables()[0]->GetAlias(), "u");
    EXPECT_EQ(Targets(Query), std::vector<std::string>{"*"});
    EXPECT_TRUE(Query.TableOptions().CommitIntervalGiven);
    EXPECT_EQ(Query.TableOptions().CommitInterval, 100);
    EXPECT_FALSE(Query.TableOptions().Flush);
  }
  // FLUSH and INTERVAL are independent: FLUSH alone must not mark an interval as given.
  TDataQuery& Flushed = Parse("INSERT INTO t (a) SELECT b FROM u COMMIT FLUSH");
  EXPECT_TRUE(Flushed.TableOptions().Flush);
  EXPECT_FALSE(Flushed.TableOptions().CommitIntervalGiven);
}

TEST_F(SqlTest, UpdateWithFromJoinsAndOptions) {
  TDataQuery& Query = Parse(
      "UPDATE t AS x SET a = 1, x.b = x.b + ? FROM t x EXCLUSIVE JOIN u ON x.a = u.a, v "
      "WHERE u.c > 0 COMMIT INTERVAL 5 FLUSH NOJOINOPTIMIZE JOINOPTIMIZECOSTS");
  EXPECT_EQ(Targets(Query), (std::vector<std::string>{"a", "x.b"}));
  EXPECT_EQ(Values(Query), (std::vector<std::string>{"1", "x.b + ?"}));
  // The target "t AS x" and the FROM's "t x" are one table, so there are three sources, not four,
  // and the EXCLUSIVE written in the FROM reaches the target.
  ASSERT_EQ(Query.SourceTables().size(), 3u);
  EXPECT_EQ(Query.SourceTables()[0]->GetAlias(), "x");
  EXPECT_TRUE(Query.SourceTables()[0]->GetExclusive());
  EXPECT_EQ(Query.SourceTables()[1]->GetTableName(), "u");
  // Output orders follow the order written, one above the index: u at index 1 has 2, v at index 2
  // has 3.
  EXPECT_EQ(Query.SourceTables()[1]->GetOutputOrder(), 2);
  EXPECT_EQ(Query.SourceTables()[2]->GetOutputOrder(), 3);
  // Only JOIN ... ON adds a join expression; v after the comma adds a source table but no join.
  EXPECT_EQ(Query.JoinExpressions().size(), 1u);
  EXPECT_TRUE(Query.Flags().JoinsPresent && Query.Flags().WherePresent &&
              Query.Flags().NoJoinOptimize && Query.Flags().JoinOptimizeCosts);
  EXPECT_EQ(Query.TableOptions().CommitInterval, 5);
  EXPECT_TRUE(Query.TableOptions().Flush);
  EXPECT_EQ(Statement->GetParameterCount(), 1);
  EXPECT_EQ(Statement->GetTargetTableName(), "t");
  // The FROM may name the table with its path and extension.
  EXPECT_NO_THROW(Parse("UPDATE Orders SET a = 1 FROM Sales\\[orders.dat]"));
}

TEST_F(SqlTest, DeleteFromSeveralTables) {
  TDataQuery& Query = Parse(
      "DELETE FROM (t x EXCLUSIVE LEFT JOIN u ON x.a = u.a), v WHERE x.b IN (SELECT c FROM w) "
      "COMMIT FLUSH");
  // t, u and v count, whether inside the parentheses or after the comma; w belongs to the subquery
  // and is not among them.
  ASSERT_EQ(Query.SourceTables().size(), 3u);
  EXPECT_EQ(Query.SourceTables()[0]->GetAlias(), "x");
  EXPECT_TRUE(Query.SourceTables()[0]->GetExclusive());
  EXPECT_EQ(Query.JoinExpressions()[0]->JoinType, jtLeftOuter);
  EXPECT_EQ(Query.GetSubQueries().size(), 1u);
  EXPECT_TRUE(Query.TableOptions().Flush);
  EXPECT_TRUE(Query.GetRequestLive());
  EXPECT_EQ(Statement->GetTargetTableName(), "t");
}

TEST_F(SqlTest, TransactionStatements) {
  TDataQuery& With = Parse("START TRANSACTION WITH a, Sales\\b");
  // Stops the test here if the list is missing, since the next line dereferences it. Without WITH
  // the list has no value at all, which differs from an empty list.
  ASSERT_TRUE(With.TransactionTables().has_value());
  EXPECT_EQ(*With.TransactionTables(), (std::vector<std::string>{"a", "Sales\\b"}));
  EXPECT_FALSE(Parse("START TRANSACTION;").TransactionTables().has_value());
  EXPECT_EQ(Parse("ROLLBACK WORK").GetKind(), skRollback);
  EXPECT_TRUE(Parse("COMMIT WORK FLUSH").TableOptions().Flush);
  EXPECT_FALSE(Parse("COMMIT").TableOptions().Flush);
}

}  // namespace
}  // namespace vorlex::testing
