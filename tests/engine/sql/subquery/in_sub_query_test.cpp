// IN (SELECT ...) and NOT IN (SELECT ...) in WHERE: the rows agree with
// SQLite's wherever both NULL logics pick the same rows (the sub-query's
// column never NULL; NOT IN over an outer column without NULLs), with and
// without indexes, for live and canned sub-queries; the filter follows every
// outer row and every re-execution; the plan's sub-query section.
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/filter.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/subquery/sub_select_filter.h"
#include "tests/engine/sql/parameter_block.h"
#include "tests/engine/sql/select/select_fixture.h"

namespace vorlex::testing {
namespace {

const std::vector<TColumnSpec> kOuter = {{"id", false, 0}, {"a", false, 0}, {"s", true, 6}};
const std::vector<TColumnSpec> kInner = {{"id", false, 0}, {"k", false, 0}, {"s", true, 6}};
const char* const kTexts[] = {"ab", "AB", "Cd", "cd", "ef", "Ef", "gh"};

// p: 60 rows, a in 0..11 or NULL (one in six); q: 15 rows, k in 0..15,
// never NULL. Strings differ in case only in some pairs.
std::vector<TRow> OuterRows(std::mt19937& Random) {
  std::vector<TRow> Rows;
  for (int Id = 1; Id <= 60; ++Id) {
    TCell A;
    if (Random() % 6 != 0) A = std::to_string(Random() % 12);
    Rows.push_back({std::to_string(Id), A, std::string(kTexts[Random() % 7])});
  }
  return Rows;
}

std::vector<TRow> InnerRows(std::mt19937& Random) {
  std::vector<TRow> Rows;
  for (int Id = 1; Id <= 15; ++Id) {
    Rows.push_back(
        {std::to_string(Id), std::to_string(Random() % 16), std::string(kTexts[Random() % 7])});
  }
  return Rows;
}

class InSubQueryTest : public SelectTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    std::mt19937 Random(1213);
    const std::vector<TRow> Outer = OuterRows(Random);
    const std::vector<TRow> Inner = InnerRows(Random);
    const bool Indexed = GetParam();
    MakeTable(*Database, "p", kOuter, Outer,
              Indexed ? std::vector<std::vector<std::int16_t>>{{2}}
                      : std::vector<std::vector<std::int16_t>>{});
    MakeTable(*Database, "q", kInner, Inner,
              Indexed ? std::vector<std::vector<std::int16_t>>{{2}, {3}}
                      : std::vector<std::vector<std::int16_t>>{});
    Peer.MakeTable("p", kOuter, Outer);
    Peer.MakeTable("q", kInner, Inner);
  }

  TTuples EngineRows(const std::string& Sql) {
    Prepare(Sql);
    std::string Plan;
    TDataCursor& Cursor = *Statement->ExecuteStatement({}, {}, Plan);
    return Sorted(ResultCursorRows(Cursor));
  }
};

TEST_P(InSubQueryTest, RowsEqualThePeers) {
  const char* Queries[] = {
      // A live sub-query (one table, plain column) with and without WHERE.
      "SELECT id FROM p WHERE a IN (SELECT k FROM q)",
      "SELECT id FROM p WHERE a IN (SELECT k FROM q WHERE id > 6)",
      "SELECT id FROM p WHERE s IN (SELECT s FROM q WHERE k < 8)",
      // Canned sub-queries: an expression column, a join.
      "SELECT id FROM p WHERE a IN (SELECT k + 1 FROM q)",
      "SELECT id FROM p WHERE a IN (SELECT x.k FROM q x JOIN q y ON x.k = y.id)",
      // NOT IN over columns without NULLs, and with the NULLs ruled out.
      "SELECT id FROM p WHERE id NOT IN (SELECT k FROM q)",
      "SELECT id FROM p WHERE s NOT IN (SELECT s FROM q WHERE id < 9)",
      "SELECT id FROM p WHERE a IS NOT NULL AND a NOT IN (SELECT k FROM q)",
      // An outer expression, a case-mapped pair, other conditions beside.
      "SELECT id FROM p WHERE a * 2 IN (SELECT k FROM q)",
      "SELECT id FROM p WHERE UPPER(s) IN (SELECT UPPER(s) FROM q WHERE k > 7)",
      "SELECT id FROM p WHERE LOWER(s) NOT IN (SELECT LOWER(s) FROM q WHERE k > 7)",
      "SELECT id FROM p WHERE a IN (SELECT k FROM q) AND s <> 'ab'",
      "SELECT id FROM p WHERE a IN (SELECT k FROM q WHERE k > 9) OR s IN (SELECT s FROM q "
      "WHERE id < 3)",
      // An empty sub-query: nothing is IN it, everything NOT IN it.
      "SELECT id FROM p WHERE a IN (SELECT k FROM q WHERE k > 100)",
      "SELECT id FROM p WHERE a NOT IN (SELECT k FROM q WHERE k > 100)",
      // Nested sub-queries and a joined outer query.
      "SELECT id FROM p WHERE a IN (SELECT k FROM q WHERE id IN (SELECT a FROM p WHERE s = "
      "'gh'))",
      "SELECT x.id, y.id FROM p x JOIN q y ON x.a = y.k WHERE x.id IN (SELECT k FROM q WHERE s "
      "<> 'ab')",
  };
  std::size_t Compared = 0;
  for (const char* Sql : Queries) {
    SCOPED_TRACE(Sql);
    const TTuples Expected = Peer.Query(Sql);
    EXPECT_EQ(EngineRows(Sql), Expected);
    Compared += Expected.size();
  }
  EXPECT_GT(Compared, 200u);
}

TEST_P(InSubQueryTest, ReExecutionsFollowNewParametersAndKeepOneFilter) {
  // The sub-query runs again for every execution and its filter is built
  // afresh; a filter left behind would narrow the next result, and filters
  // piling up would run out of the cursor's 64.
  const char* Shapes[] = {
      "SELECT id FROM p WHERE a IN (SELECT k FROM q WHERE k > ?)",       // live sub-query
      "SELECT id FROM p WHERE a IN (SELECT k + 0 FROM q WHERE k > ?)",   // canned
      "SELECT id FROM p WHERE id NOT IN (SELECT k FROM q WHERE k > ?)",  // live, NOT IN
  };
  for (const char* Shape : Shapes) {
    SCOPED_TRACE(Shape);
    Prepare(Shape);
    TDataQuery& SubQuery = *Statement->GetQuery()->GetSubQueries().front();
    for (int Run = 0; Run < 70; ++Run) {
      const int Bound = (Run * 7) % 18 - 2;
      TParameterBlock Block;
      Block.AddInteger(Bound);
      std::string Plan;
      TDataCursor& Cursor = *Statement->ExecuteStatement(Block.Parameters(), {}, Plan);
      std::string Sql = Shape;
      Sql.replace(Sql.find('?'), 1, std::to_string(Bound));
      ASSERT_EQ(Sorted(ResultCursorRows(Cursor)), Peer.Query(Sql)) << "bound " << Bound;
      // The sub-query's result carries its WHERE filter (live) and the IN
      // filter, nothing more.
      const int Expected = PreparedQuery(SubQuery).Select().LiveResult ? 2 : 1;
      ASSERT_EQ(QueryExecution(SubQuery).GetResultCursor()->Filters().GetFilterCount(), Expected);
    }
  }
}

// The first IN (SELECT ...) node under Token, or null.
TExpToken* FindSubIn(TExpToken* Token) {
  if (Token == nullptr) return nullptr;
  if (Token->TokenOperator == eoSUBIN || Token->TokenOperator == eoNOTSUBIN) return Token;
  for (TExpToken* Child : {Token->LeftToken, Token->RightToken}) {
    if (TExpToken* Found = FindSubIn(Child)) return Found;
  }
  for (TExpToken* Argument : Token->Arguments) {
    if (TExpToken* Found = FindSubIn(Argument)) return Found;
  }
  return nullptr;
}

TEST_F(SelectTest, CaseMappedPairsCompareWithoutCase) {
  // Only UPPER on both sides, or LOWER on both, of a column each makes the
  // equality ignore case; the rows found equal the peer's either way.
  const struct {
    const char* Sql;
    bool CaseInsensitive;
  } Cases[] = {
      {"SELECT a FROM t WHERE UPPER(s) IN (SELECT UPPER(s) FROM t WHERE x > 1)", true},
      {"SELECT a FROM t WHERE LOWER(s) NOT IN (SELECT LOWER(s) FROM t WHERE x > 1)", true},
      {"SELECT a FROM t WHERE UPPER(s) IN (SELECT LOWER(s) FROM t WHERE x > 1)", false},
      {"SELECT a FROM t WHERE s IN (SELECT UPPER(s) FROM t WHERE x > 1)", false},
      {"SELECT a FROM t WHERE UPPER(s) IN (SELECT s FROM t WHERE x > 1)", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    TDataQuery& Query = Prepare(Case.Sql);
    TExpToken* Node = FindSubIn(PreparedQuery(Query).ScanExpression().get());
    ASSERT_NE(Node, nullptr);
    TDataQuery& SubQuery = *Query.GetSubQueries().front();
    const TOuterRow Row{nullptr, 0, EvaluateExpressionFieldData, QueryLocaleID(Query)};
    TExpToken* Tree = BuildNextSubSelectFilter(*Node, SubQuery, Row);
    EXPECT_EQ(Tree->CaseInsensitive, Case.CaseInsensitive);
    EXPECT_EQ(Tree->RightToken->LinkedToken, Node->GetArgumentExpToken(0));
    FreeExpressionTokens(Tree);
    EXPECT_EQ(Sorted(ResultRows()), Peer.Query(Case.Sql));
  }
}

// The plan text with CR LF made LF and the seconds of a footer masked.
std::string ComparablePlan(const std::string& Plan) {
  std::string Text;
  for (std::size_t At = 0; At < Plan.size(); ++At) {
    if (Plan.compare(At, 2, "\r\n") != 0) Text += Plan[At];
  }
  const std::string Before = " rows affected in ";
  const std::size_t Footer = Text.find(Before);
  const std::size_t End = Footer != std::string::npos ? Text.find(" seconds", Footer) : Footer;
  if (End != std::string::npos) {
    Text.replace(Footer + Before.size(), End - Footer - Before.size(), "<seconds>");
  }
  return Text;
}

TEST_P(InSubQueryTest, PlanShowsTheSubQueryFilterOnce) {
  Prepare("SELECT id FROM p WHERE a IN (SELECT k FROM q WHERE id > 6) AND s <> 'ab'");
  std::string Plan;
  TExecuteOptions Options;
  Options.GeneratePlan = true;
  Statement->ExecuteStatement({}, Options, Plan);
  Plan = ComparablePlan(Plan);
  // Written when the filter is built, not for every outer row.
  const std::string Section =
      "Sub-Query Execution\n-------------------\n\nThe expression:\n\n"
      "a IN SELECT k FROM q WHERE id > 6\n\n";
  const std::size_t At = Plan.find(Section);
  ASSERT_NE(At, std::string::npos) << Plan;
  EXPECT_EQ(Plan.find(Section, At + 1), std::string::npos) << Plan;
  // Served by the index on q.k when there is one, else read row by row.
  const std::string Level = GetParam() ? "is OPTIMIZED" : "is UN-OPTIMIZED";
  const std::string After = Plan.substr(At + Section.size());
  const std::string Cost = Level + " and is estimated to cost ";
  const std::string Unit = " bytes per candidate row\n\n";
  ASSERT_EQ(After.rfind(Cost, 0), 0u) << Plan;
  const std::size_t UnitAt = After.find(Unit);
  ASSERT_NE(UnitAt, std::string::npos) << Plan;
  const std::string Bytes = After.substr(Cost.size(), UnitAt - Cost.size());
  EXPECT_TRUE(!Bytes.empty() && Bytes.find_first_not_of("0123456789") == std::string::npos)
      << Bytes;
  if (!GetParam()) return;
  // The whole plan as the golden file holds it.
  const char* Folder = std::getenv("VORLEX_TEST_SOURCE_DIR");
  ASSERT_NE(Folder, nullptr) << "run through ctest, which names the test folder";
  const std::string Golden = std::string(Folder) + "/golden/in_sub_query.plan";
  if (std::getenv("VORLEX_UPDATE_GOLDEN") != nullptr) std::ofstream(Golden) << Plan;
  std::ifstream File(Golden);
  std::stringstream Expected;
  Expected << File.rdbuf();
  EXPECT_EQ(Plan, Expected.str()) << "VORLEX_UPDATE_GOLDEN=1 rewrites " << Golden;
}

INSTANTIATE_TEST_SUITE_P(Indexes, InSubQueryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "Indexed" : "Plain");
                         });

}  // namespace
}  // namespace vorlex::testing
