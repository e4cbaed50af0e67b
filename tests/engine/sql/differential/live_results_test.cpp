// Live results against canned ones and against SQLite on generated select
// lists over t1: plain columns in any order mixed with expression columns,
// with and without WHERE. The live cursor must give, row for row, what the
// canned result of the same statement gives.
#include <random>

#include "tests/engine/sql/differential/query_generator.h"
#include "tests/engine/sql/differential/seeded_tables.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

class LiveResultsTest : public SqlTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::mt19937 Random(20261216);
    WriteTables(*Statement, GenerateTables(Random, 120, 10), GetParam(), Peer);
    Peer.Execute("PRAGMA case_sensitive_like = ON");
  }

  TTuples Rows(const std::string& Sql, bool Live) {
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    EXPECT_EQ(Statement->GetLiveResult(), Live);
    std::string Plan;
    return ResultCursorRows(*Statement->ExecuteStatement({}, {}, Plan));
  }

  TSqlitePeer Peer;
};

TEST_P(LiveResultsTest, GeneratedSelectListsAgreeLiveCannedAndWithThePeer) {
  std::mt19937 Random(1612);
  TQueryGenerator Generator(Random);
  int Compared = 0;
  std::size_t RowsSeen = 0;
  for (int N = 0; N < 150; ++N) {
    const TGeneratedQuery Query = Generator.ExpressionColumns();
    SCOPED_TRACE(Query.Engine);
    const TTuples Live = Rows(Query.Engine, true);
    const TTuples Canned = Rows(Query.Engine, false);
    ASSERT_EQ(Live, Canned);
    RowsSeen += Live.size();
    if (Query.Peer.empty()) continue;
    TTuples Sorted = Live;
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(Sorted, Peer.Query(Query.Peer));
    ++Compared;
  }
  // Most lists are written where the dialects agree, and the conditions
  // leave rows enough to tell right from wrong.
  EXPECT_GT(Compared, 100);
  EXPECT_GT(RowsSeen, 150u * 10);
}

INSTANTIATE_TEST_SUITE_P(Indexes, LiveResultsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "Indexed" : "Plain");
                         });

}  // namespace
}  // namespace vorlex::testing
