// The engine against SQLite on generated SELECTs over seeded tables, with
// and without indexes: every family of statements that executes today, in
// order where the ORDER BY is total and as multisets otherwise, and the
// re-execution of prepared statements with new parameter values.
#include <random>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/sql/differential/query_generator.h"
#include "tests/engine/sql/differential/seeded_tables.h"
#include "tests/engine/sql/parameter_block.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Families whose execution is not built yet: they raise 11950 today.
// Enabling one is taking it off this list.
const std::vector<TFamily> kPendingFamilies = {};

bool IsPending(TFamily Family) {
  return std::find(kPendingFamilies.begin(), kPendingFamilies.end(), Family) !=
         kPendingFamilies.end();
}

constexpr int kQueriesPerFamily = 30;

class DifferentialTest : public SqlTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::mt19937 Random(20261213);
    WriteTables(*Statement, GenerateTables(Random, 120, 40), GetParam(), Peer);
    Peer.Execute("PRAGMA case_sensitive_like = ON");
  }

  TTuples EngineRows(const std::string& Sql, const TStatementParameters& Parameters = {}) {
    Prepare(Sql);
    std::string Plan;
    return ResultCursorRows(*Statement->ExecuteStatement(Parameters, {}, Plan));
  }

  static TTuples Sorted(TTuples Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  TSqlitePeer Peer;
};

TEST_P(DifferentialTest, GeneratedSelectsAgreeWithThePeer) {
  std::mt19937 Random(4711);
  TQueryGenerator Generator(Random);
  std::size_t Statements = 0;
  std::size_t Rows = 0;
  for (TFamily Family : AllFamilies()) {
    if (IsPending(Family)) continue;
    for (int N = 0; N < kQueriesPerFamily; ++N) {
      const TGeneratedQuery Query = Generator.Generate(Family);
      SCOPED_TRACE(FamilyName(Family) + ": " + Query.Engine);
      const TTuples Expected =
          Query.Ordered ? Peer.OrderedQuery(Query.Peer) : Peer.Query(Query.Peer);
      TTuples Actual;
      const TReportedError Error = ErrorOf([&] { Actual = EngineRows(Query.Engine); });
      ASSERT_EQ(Error.Code, 0) << Error.What;
      EXPECT_EQ(Query.Ordered ? Actual : Sorted(Actual), Expected);
      ++Statements;
      Rows += Expected.size();
    }
  }
  EXPECT_GE(Statements, 200u);
  // The conditions pick rows often enough to tell right from wrong.
  EXPECT_GT(Rows, Statements * 5);
}

TEST_P(DifferentialTest, ReExecutionTakesNewParameters) {
  // One prepared statement, run again with other values: the markers are
  // bound anew, the WHERE filters and the sub-query follow them.
  const std::string Text =
      "SELECT id, a, s FROM t1 WHERE a >= ? AND s LIKE ? AND b IN (SELECT a FROM t2 WHERE a IS "
      "NOT NULL AND id < ?)";
  Prepare(Text);
  std::mt19937 Random(99);
  const char* Patterns[] = {"%e%", "a%", "%", "_i%"};
  for (int Run = 0; Run < 12; ++Run) {
    const int Low = static_cast<int>(Random() % 14) - 3;
    const std::string Pattern = Patterns[Random() % 4];
    const int Below = 3 + static_cast<int>(Random() % 40);
    TParameterBlock Block;
    Block.AddInteger(Low);
    Block.AddString(Pattern, 8);
    Block.AddInteger(Below);
    std::string Plan;
    const TTuples Actual =
        Sorted(ResultCursorRows(*Statement->ExecuteStatement(Block.Parameters(), {}, Plan)));
    std::string Sql = Text;
    for (const std::string& Value :
         {std::to_string(Low), "'" + Pattern + "'", std::to_string(Below)}) {
      Sql.replace(Sql.find('?'), 1, Value);
    }
    EXPECT_EQ(Actual, Peer.Query(Sql)) << Sql;
  }
}

TEST_P(DifferentialTest, PendingFamilies) {
  // Each family on the list still waits for its execution; one that runs
  // now belongs in the comparison: take it off kPendingFamilies.
  std::mt19937 Random(7);
  TQueryGenerator Generator(Random);
  for (TFamily Family : kPendingFamilies) {
    const TGeneratedQuery Query = Generator.Generate(Family);
    SCOPED_TRACE(FamilyName(Family) + ": " + Query.Engine);
    const TReportedError Error = ErrorOf([&] { EngineRows(Query.Engine); });
    EXPECT_EQ(Error.Code, VORLEX_SQLEXEC)
        << FamilyName(Family) << " executes now: take it off kPendingFamilies";
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, DifferentialTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "Indexed" : "Plain");
                         });

}  // namespace
}  // namespace vorlex::testing
