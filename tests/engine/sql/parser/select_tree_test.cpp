// What a SELECT leaves in its query: source tables with their correlation
// names and options, joins, clause items, merged and nested queries, and the
// hidden columns of aggregates inside expressions.
#include <string>
#include <vector>

#include "engine/sql/sources/source_table.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Each source table as "name/alias/order" with "!" for EXCLUSIVE and the
// database part before a "\".
std::string Tables(TDataQuery& Query) {
  // Items are separated by one space, and the database part is written only when there is one:
  // "Memory/t" followed by "[My Data]\"t\" t2" reads "Memory\t/t/1 My Data\t/t2/2".
  std::string Text;
  for (const auto& Table : Query.SourceTables()) {
    if (!Text.empty()) Text += " ";
    if (!Table->GetDatabaseName().empty()) Text += Table->GetDatabaseName() + "\\";
    Text += Table->GetTableName() + "/" + Table->GetAlias() + "/" +
            std::to_string(Table->GetOutputOrder());
    if (Table->GetExclusive()) Text += "!";
  }
  return Text;
}

// A word after the table name is taken as its correlation name unless it opens something the
// parser knows at that place: EXCLUSIVE and ORDER are not taken, while JOINOPTIMIZECOSTS is.
// Quotes or brackets turn even a clause word into a name, as with [Order] and "where". With no
// name given the alias falls back to the table name, so "t" lists as "t/t/1". The order number
// counts from 1 along the FROM clause, a ".dat" extension is dropped, and both slashes separate
// the database.
TEST_F(SqlTest, TableItemsTakeCorrelationNamesUnlessAClauseWordFollows) {
  const std::pair<const char*, const char*> Cases[] = {
      {"SELECT * FROM t AS x EXCLUSIVE", "t/x/1!"},
      {"SELECT * FROM t x EXCLUSIVE", "t/x/1!"},
      {"SELECT * FROM t EXCLUSIVE", "t/t/1!"},
      {"SELECT * FROM t a, t b", "t/a/1 t/b/2"},
      {"SELECT * FROM t ORDER BY a", "t/t/1"},
      {"SELECT * FROM t JOINOPTIMIZECOSTS", "t/JOINOPTIMIZECOSTS/1"},
      {"SELECT * FROM t [Order]", "t/Order/1"},
      {"SELECT * FROM t \"where\" WHERE a = 1", "t/where/1"},
      {"SELECT * FROM Sales\\\"Orders.dat\" o", "Sales\\Orders/o/1"},
      {"SELECT * FROM (t)", "t/t/1"},
      {"SELECT * FROM Memory/t, [My Data]\\\"t\" t2", "Memory\\t/t/1 My Data\\t/t2/2"},
      {"SELECT * FROM t RANGE", "t/t/1"},
  };
  for (const auto& [Text, Expected] : Cases) {
    SCOPED_TRACE(Text);
    // RANGE can never be a correlation name, and nothing may follow it.
    if (std::string(Text).find("RANGE") != std::string::npos) {
      EXPECT_EQ(ParseError(Text).Message,
                "Expected end of statement but instead found RANGE in SELECT SQL statement");
      // The parse failed, so there is no tree to list for this text.
      continue;
    }
    EXPECT_EQ(Tables(Parse(Text)), Expected);
  }
}

// Parentheses group the joins but leave no level of their own: tables and joins both end up in
// flat lists in the order they are written. Only the right-hand table of a join is recorded with
// it, so a and d, which open the two comma items, have no entry, and six tables give four joins.
TEST_F(SqlTest, JoinsKeepTheirTypeTableAndConditionAcrossParentheses) {
  TDataQuery& Query = Parse(
      "SELECT * FROM ((a JOIN b ON a.x = b.x) LEFT OUTER JOIN c ON b.y = c.y), "
      "(d INNER JOIN e ON d.z = e.z) RIGHT JOIN f ON e.w = f.w WHERE a.v = 1");
  EXPECT_EQ(Tables(Query), "a/a/1 b/b/2 c/c/3 d/d/4 e/e/5 f/f/6");
  // The loop below indexes four entries, so a shorter list has to end the test here.
  ASSERT_EQ(Query.JoinExpressions().size(), 4u);
  const TJoinType Types[] = {jtInner, jtLeftOuter, jtInner, jtRightOuter};
  const char* Joined[] = {"b", "c", "e", "f"};
  for (std::size_t Index = 0; Index < 4; ++Index) {
    const TJoinExpression& Join = *Query.JoinExpressions()[Index];
    EXPECT_EQ(Join.JoinType, Types[Index]);
    EXPECT_EQ(Join.Table->GetTableName(), Joined[Index]);
    // Checked with ASSERT because the next line reads through the pointer.
    ASSERT_NE(Join.Condition, nullptr);
    EXPECT_EQ(Join.Condition->TokenOperator, eoEQ);
  }
  EXPECT_TRUE(Query.Flags().JoinsPresent);
  EXPECT_TRUE(Query.Flags().WherePresent);
}

// Source name, result name and expression text are kept apart: "b AS Renamed" reads from b, is
// shown as Renamed, and its text is just "b", without the name. The name may follow with or
// without AS, and may be quoted.
TEST_F(SqlTest, ColumnsAndTheirNames) {
  TDataQuery& Query =
      Parse("SELECT DISTINCT t.a, b AS Renamed, c d, a + 1, 'x' \"Quoted Name\" FROM t");
  EXPECT_TRUE(Query.Flags().Distinct);
  EXPECT_FALSE(Query.Flags().SelectAll);
  EXPECT_TRUE(Query.Flags().ExpressionColumnsPresent);
  auto& Columns = Query.ResultFields();
  ASSERT_EQ(Columns.size(), 5u);
  // One row of expectations, compared field by field with the column at the same place in the
  // select list.
  struct TColumn {
    const char* Qualifier;
    const char* Source;
    const char* Result;
    bool IsDefault;
    bool IsExpression;
    const char* Text;
  };
  // A plain column with no name of its own takes the field's name and is marked as default. An
  // unnamed expression is marked as default too, but its name is still empty after parsing; a name
  // such as "Expression" appears only when the statement is prepared.
  const TColumn Expected[] = {{"t", "a", "a", true, false, "t.a"},
                              {"", "b", "Renamed", false, false, "b"},
                              {"", "c", "d", false, false, "c"},
                              {"", "", "", true, true, "a + 1"},
                              {"", "", "Quoted Name", false, true, "'x'"}};
  for (std::size_t Index = 0; Index < 5; ++Index) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Columns[Index]->TableQualifier, Expected[Index].Qualifier);
    EXPECT_EQ(Columns[Index]->SourceFieldName, Expected[Index].Source);
    EXPECT_EQ(Columns[Index]->ResultName, Expected[Index].Result);
    EXPECT_EQ(Columns[Index]->ResultNameIsDefault, Expected[Index].IsDefault);
    EXPECT_EQ(Columns[Index]->IsExpression, Expected[Index].IsExpression);
    EXPECT_EQ(Columns[Index]->ExpressionText, Expected[Index].Text);
  }
  // SelectAll means a lone unqualified star: "t.*" and a star beside another column both leave it
  // clear.
  EXPECT_TRUE(Parse("select * from t").Flags().SelectAll);
  EXPECT_FALSE(Parse("select t.* from t").Flags().SelectAll);
  EXPECT_FALSE(Parse("select *, a from t").Flags().SelectAll);
}

// An aggregate that makes up a whole column becomes that column's Calculation. One that is only
// part of a larger expression cannot, so the column stays rcNone and each such aggregate gets a
// hidden column instead. Here the fourth column, SUM(a) * 2 + STDDEV(b) / RUNSUM(c), yields three
// hidden columns in the order written.
TEST_F(SqlTest, AggregatesBecomeCalculationsAndHiddenColumns) {
  TDataQuery& Query = Parse(
      "SELECT COUNT(*), SUM(t.a) AS Total, AVG(b * 2), SUM(a) * 2 + STDDEV(b) / RUNSUM(c) "
      "FROM t");
  auto& Columns = Query.ResultFields();
  ASSERT_EQ(Columns.size(), 4u);
  EXPECT_EQ(Columns[0]->Calculation, rcCount);
  EXPECT_TRUE(Columns[0]->CountAll);
  EXPECT_EQ(Columns[0]->SourceFieldName, "*");
  EXPECT_EQ(Columns[0]->ResultName, "");
  EXPECT_EQ(Columns[1]->Calculation, rcSum);
  // SUM(t.a) has a bare field as its argument, so the column keeps qualifier and field name and is
  // no expression.
  EXPECT_FALSE(Columns[1]->IsExpression);
  EXPECT_EQ(Columns[1]->TableQualifier, "t");
  EXPECT_EQ(Columns[1]->SourceFieldName, "a");
  EXPECT_EQ(Columns[1]->ResultName, "Total");  // an AS name survives the aggregate
  EXPECT_EQ(Columns[2]->Calculation, rcAvg);
  // The argument b * 2 is computed, which makes this an expression column although AVG covers all
  // of it; its text keeps the call around the argument.
  EXPECT_TRUE(Columns[2]->IsExpression);
  EXPECT_EQ(Columns[2]->ExpressionText, "AVG(b * 2)");
  EXPECT_EQ(Columns[3]->Calculation, rcNone);
  EXPECT_TRUE(Columns[3]->IsExpression);
  EXPECT_TRUE(Columns[3]->ExpressionContainsAggregates);

  auto& Hidden = Query.HiddenResultFields();
  // COUNT, SUM and AVG in the first three columns add nothing here, as they are calculated in
  // their own columns.
  ASSERT_EQ(Hidden.size(), 3u);
  const TResultCalculation Calculations[] = {rcSum, rcStdDev, rcRunSum};
  for (std::size_t Index = 0; Index < 3; ++Index) {
    SCOPED_TRACE(Index);
    EXPECT_TRUE(Hidden[Index]->IsHiddenAggregate);
    EXPECT_EQ(Hidden[Index]->Calculation, Calculations[Index]);
    ASSERT_NE(Hidden[Index]->AggregateNode, nullptr);
    // The hidden column holds its own copy of the aggregate it computes.
    EXPECT_NE(Hidden[Index]->Expression.get(), Hidden[Index]->AggregateNode);
    // Together with the check above: two separate nodes, equal token by token.
    EXPECT_TRUE(
        CompareExpressionTokens(Hidden[Index]->Expression.get(), Hidden[Index]->AggregateNode));
  }
  EXPECT_EQ(Hidden[0]->SourceFieldName, "a");
  const TQueryFlags& Flags = Query.Flags();
  // The flags gather aggregates from both kinds of column: AVG stands alone in the third, STDDEV
  // and RUNSUM occur only inside the fourth's expression.
  EXPECT_TRUE(Flags.AvgUsed && Flags.StdDevUsed && Flags.RunSumUsed);
  EXPECT_TRUE(Flags.ExpressionContainsAggregates);
}

// One statement carries the clauses that may follow FROM, so their order in the text is checked
// along with what each leaves behind.
TEST_F(SqlTest, ClausesAfterFrom) {
  TDataQuery& Query = Parse(
      "SELECT a, COUNT(*) FROM t WHERE b > ? GROUP BY a, 2 HAVING COUNT(*) > 1 "
      "ORDER BY a DESC, 2 ascending NOCASE TOP 10 LOCALE CODE 0 ENCRYPTED WITH '' "
      "NOJOINOPTIMIZE JOINOPTIMIZECOSTS");
  const TQueryFlags& Flags = Query.Flags();
  EXPECT_TRUE(Flags.WherePresent && Flags.GroupByPresent && Flags.HavingPresent &&
              Flags.HavingPresentForCheck && Flags.OrderByPresent && Flags.OrderByNoCase &&
              Flags.NoJoinOptimize && Flags.JoinOptimizeCosts);
  EXPECT_FALSE(Flags.OrderByIsImplicit);
  ASSERT_NE(Query.WhereExpression(), nullptr);
  ASSERT_NE(Query.HavingExpression(), nullptr);
  // The single ? in the WHERE is counted on the statement, not on the query.
  EXPECT_EQ(Statement->GetParameterCount(), 1);
  ASSERT_EQ(Query.GroupByFields().size(), 2u);
  // GROUP BY items come by name or by position: "a" fills FieldName and "2" fills FieldNumber.
  EXPECT_EQ(Query.GroupByFields()[0]->FieldName, "a");
  EXPECT_EQ(Query.GroupByFields()[1]->FieldNumber, 2);
  ASSERT_EQ(Query.OrderByFields().size(), 2u);
  // The item's text keeps the direction word as typed, "a DESC" and "2 ascending", whereas NOCASE
  // is left out of it and becomes a flag of the whole query.
  EXPECT_EQ(Query.OrderByFields()[0]->ExpressionText, "a DESC");
  EXPECT_TRUE(Query.OrderByFields()[0]->Descending);
  EXPECT_EQ(Query.OrderByFields()[1]->ExpressionText, "2 ascending");
  EXPECT_EQ(Query.OrderByFields()[1]->FieldNumber, 2);
  EXPECT_FALSE(Query.OrderByFields()[1]->Descending);
  EXPECT_EQ(Query.GetTopValue(), 10);
  // The code given is 0, so the ID by itself would not show that the clause was written;
  // LocaleGiven does.
  EXPECT_TRUE(Query.TableOptions().LocaleGiven);
  EXPECT_EQ(Query.TableOptions().LocaleID, 0);
  // An empty password leaves the result unencrypted but the clause was given.
  EXPECT_TRUE(Query.TableOptions().EncryptedGiven);
  EXPECT_FALSE(Query.TableOptions().Encrypted);
}

TEST_F(SqlTest, ResultLocaleByNameOrByCode) {
  Engine->Engine().PopulateLocales();
  // A locale name may stand in single or double quotes and may be all lower case. Code 1030 is
  // 0x406, so the name and the code for Danish must give the same ID.
  EXPECT_EQ(Parse("SELECT * FROM t LOCALE 'English (United States)'").TableOptions().LocaleID,
            0x409);
  EXPECT_EQ(Parse("SELECT * FROM t LOCALE \"danish (denmark)\"").TableOptions().LocaleID, 0x406);
  EXPECT_EQ(Parse("SELECT * FROM t LOCALE CODE 1030").TableOptions().LocaleID, 0x406);
}

TEST_F(SqlTest, IntoNamesTheResultTableOfTheMainQueryOnly) {
  // Asked for before parsing, so that a false answer below can only come from the statement's own
  // clauses.
  Statement->SetRequestLive(true);
  TDataQuery& Query = Parse("SELECT * INTO Memory\\Result FROM t ENCRYPTED WITH 'secret'");
  EXPECT_EQ(Query.Names().TargetTableName, "Memory\\Result");
  EXPECT_FALSE(Query.GetRequestLive());
  EXPECT_TRUE(Query.TableOptions().Encrypted);
  EXPECT_EQ(Query.TableOptions().Password, "secret");
  // The request made at the start still reaches a later plain query; it was dropped only for the
  // query with INTO and ENCRYPTED.
  EXPECT_TRUE(Parse("SELECT * FROM t").GetRequestLive());
}

// The first SELECT is the main query and the others hang from it in one flat list, each with the
// operator that precedes it. ORDER BY and TOP are written after the last SELECT but belong to the
// main query, because they apply to the combined rows. The word DISTINCT after EXCEPT changes
// nothing: the type is plain mtExcept.
TEST_F(SqlTest, SetOperationsMergeQueriesAndOrderTheWhole) {
  TDataQuery& Query = Parse(
      "SELECT a FROM t UNION ALL SELECT a FROM u INTERSECT (SELECT a FROM v) "
      "EXCEPT DISTINCT SELECT a FROM w ORDER BY 1 TOP 5");
  const auto& Merged = Query.GetMergeQueries();
  ASSERT_EQ(Merged.size(), 3u);
  EXPECT_EQ(Merged[0]->GetMergeType(), mtUnionAll);
  EXPECT_EQ(Merged[1]->GetMergeType(), mtIntersect);
  EXPECT_EQ(Merged[2]->GetMergeType(), mtExcept);
  // Each merged query's text ends before the next operator and keeps its own parentheses.
  EXPECT_EQ(Merged[0]->GetStatementText(), "SELECT a FROM u");
  EXPECT_EQ(Merged[1]->GetStatementText(), "(SELECT a FROM v)");
  EXPECT_TRUE(Merged[1]->Flags().Parenthesized);
  for (const auto& Each : Merged) {
    EXPECT_EQ(Each->GetParentQuery(), &Query);
    EXPECT_TRUE(Each->GetRequestLive());
    EXPECT_TRUE(Each->OrderByFields().empty());
  }
  ASSERT_EQ(Query.OrderByFields().size(), 1u);
  EXPECT_EQ(Query.OrderByFields()[0]->FieldNumber, 1);
  EXPECT_EQ(Query.GetTopValue(), 5);
  // Entry 1 is the INTERSECT ALL, entry 0 being the UNION ALL before it; ALL gives INTERSECT a
  // type of its own.
  EXPECT_EQ(Parse("select a from t union all select a from u intersect all select a from v")
                .GetMergeQueries()[1]
                ->GetMergeType(),
            mtIntersectAll);
}

TEST_F(SqlTest, SubQueriesAreOrderedByTheirFirstColumnUnlessTheySayOtherwise) {
  TDataQuery& Query = Parse(
      "SELECT * FROM t WHERE a IN (SELECT b FROM u) AND c NOT IN (SELECT d FROM v ORDER BY e)"
      " AND f IN (SELECT g FROM w UNION SELECT h FROM x ORDER BY 1 DESC)");
  const auto& Subs = Query.GetSubQueries();
  // The UNION inside the third IN does not count as a fourth sub-query: its second SELECT is a
  // merged query of Subs[2].
  ASSERT_EQ(Subs.size(), 3u);
  for (const auto& Sub : Subs) {
    EXPECT_EQ(Sub->GetSubSelectType(), stSubSelect);
    EXPECT_EQ(Sub->GetParentQuery(), &Query);
    EXPECT_TRUE(Sub->GetRequestLive());
    // Exactly one item even where an ORDER BY was written, so the implicit item is never left
    // beside the explicit one.
    ASSERT_EQ(Sub->OrderByFields().size(), 1u);
  }
  EXPECT_EQ(Subs[0]->GetStatementText(), "SELECT b FROM u");
  EXPECT_TRUE(Subs[0]->Flags().OrderByIsImplicit);
  EXPECT_EQ(Subs[0]->OrderByFields()[0]->FieldNumber, 1);
  // The implicit order looks like a written "ORDER BY 1"; only the OrderByIsImplicit flag tells
  // them apart.
  EXPECT_EQ(Subs[0]->OrderByFields()[0]->ExpressionText, "1");
  EXPECT_FALSE(Subs[1]->Flags().OrderByIsImplicit);
  EXPECT_EQ(Subs[1]->OrderByFields()[0]->FieldName, "e");
  // The explicit order of a merged sub-query replaces the implicit one.
  EXPECT_FALSE(Subs[2]->Flags().OrderByIsImplicit);
  EXPECT_TRUE(Subs[2]->OrderByFields()[0]->Descending);
  EXPECT_EQ(Subs[2]->GetMergeQueries().size(), 1u);
  // The sub-query nodes point at their queries.
  const TExpToken* In = Query.WhereExpression()->LeftToken->LeftToken;
  // AND groups to the left, as ((a IN ..) AND (c NOT IN ..)) AND (f IN ..), so two steps left from
  // the root reach the first IN. Its second argument is the sub-query node.
  ASSERT_EQ(In->TokenOperator, eoSUBIN);
  EXPECT_EQ(In->Arguments[1]->OwnerQuery, Subs[0].get());
  EXPECT_EQ(In->Arguments[1]->TokenText, "SELECT b FROM u");
}

// The one form here without a FROM clause: a flag marks it and no source table is recorded. The
// closing semicolon is accepted.
TEST_F(SqlTest, SelectIdentity) {
  TDataQuery& Query = Parse("SELECT @@IDENTITY;");
  EXPECT_TRUE(Query.Flags().SelectIdentity);
  EXPECT_TRUE(Query.SourceTables().empty());
}

}  // namespace
}  // namespace vorlex::testing
