// Result tables large enough for an index of several levels, whose primary
// index is filled once after the last row: the rows come back in the
// peer's order both ways, with their logical positions, and the merges that
// delete and look up rows afterwards work on that index.
#include <random>
#include <set>

#include "tests/engine/sql/execution/execution_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int RowCount = 3000;

const std::vector<TTypedColumn> kT = {
    {"id", VORLEX_TYPE_INT32, 0}, {"a", VORLEX_TYPE_INT32, 0}, {"s", VORLEX_TYPE_ZSTRING, 200}};
const std::vector<TTypedColumn> kU = {{"id", VORLEX_TYPE_INT32, 0}, {"a", VORLEX_TYPE_INT32, 0}};

class ResultIndexTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    // Long, distinct lower-case strings: keys of ~190 bytes that share
    // little, so that an index over them takes hundreds of leaves and more
    // than one branch level.
    std::mt19937 Random(2912);
    std::vector<TRow> T;
    std::vector<TRow> U;
    for (int I = 1; I <= RowCount; ++I) {
      std::string S;
      const int Length = 150 + static_cast<int>(Random() % 40);
      for (int C = 0; C < Length; ++C) S += static_cast<char>('a' + Random() % 26);
      S += std::to_string(I);
      const int A = (I * 7919) % RowCount;
      T.push_back({std::to_string(I), std::to_string(A), S});
      U.push_back({std::to_string(I), std::to_string((I * 2) % RowCount)});
    }
    MakeTypedTable(*Database, "t", kT, T, {{2}});
    MakeTypedTable(*Database, "u", kU, U);
    Peer.MakeTable("t", PeerColumns(kT), T);
    Peer.MakeTable("u", PeerColumns(kU), U);
  }

  // The result read backwards, and each row's logical position on the way
  // forwards.
  static void ExpectNavigable(TDataCursor& Cursor, const TTuples& Forward) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    std::int32_t Position = 0;
    bool PositionsFollow = true;
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      PositionsFollow = PositionsFollow && Cursor.GetRecordNumber() == ++Position;
    }
    EXPECT_TRUE(PositionsFollow);
    EXPECT_EQ(Position, static_cast<std::int32_t>(Forward.size()));
    EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Forward.size()));
    TTuples Backward;
    Cursor.SetToEnd();
    while (Cursor.GetPriorRecord(Buffer.data()) == 0) {
      std::vector<std::string> Row;
      for (std::uint16_t Field = 1; Field <= Cursor.GetFieldCount(); ++Field) {
        if (Cursor.GetFieldDefinition(Field)->NoHash != 0) continue;
        Row.push_back(ResultFieldText(Cursor, Field, Buffer.data()));
      }
      Backward.push_back(Row);
    }
    EXPECT_EQ(TTuples(Backward.rbegin(), Backward.rend()), Forward);
  }

  void ExpectLikePeer(const std::string& Sql, const std::string& PeerSql, bool Ordered) {
    SCOPED_TRACE(Sql);
    const TTuples Rows = Run(Sql);
    const TTuples Expected = PeerRows(PeerSql, Ordered);
    EXPECT_EQ(Ordered ? Rows : Sorted(Rows), Expected);
    ExpectNavigable(*Statement->GetResultTable(), Rows);
  }
};

TEST_F(ResultIndexTest, LargeResultsKeepThePeersOrderBothWays) {
  struct TCase {
    const char* Sql;
    const char* PeerSql;  // null: the same text
    bool Ordered;
  };
  const TCase Cases[] = {
      // Rows come in record order, the index orders them.
      {"SELECT id, s FROM t ORDER BY s", nullptr, true},
      {"SELECT s, id FROM t ORDER BY s DESC", nullptr, true},
      // Rows come through the index on a, out of id order.
      {"SELECT id, a FROM t WHERE a >= 100 AND a < 2500 ORDER BY id", nullptr, true},
      // Rows come in the order of their record IDs.
      {"SELECT id, s FROM t WHERE a >= 100", nullptr, false},
      // Groups of long keys, one row each.
      {"SELECT s, COUNT(*), SUM(a) FROM t GROUP BY s",
       "SELECT s, COUNT(*), SUM(a) FROM t "
       "GROUP BY s ORDER BY s",
       true},
      {"SELECT a, COUNT(*) FROM t GROUP BY a", "SELECT a, COUNT(*) FROM t GROUP BY a ORDER BY a",
       true},
      // TOP trims the groups through the filled index.
      {"SELECT a, COUNT(*) FROM t GROUP BY a TOP 5",
       "SELECT a, COUNT(*) FROM t GROUP BY a ORDER BY a LIMIT 5", true},
      // A join's rows.
      {"SELECT t.id, u.id FROM u, t WHERE u.a = t.a", nullptr, false},
      // Many more rows than the driver has records: the keys kept for the
      // fill outgrow the room set aside for them.
      {"SELECT u.id, t.id FROM u, t WHERE u.id <= 40",
       "SELECT u.id, t.id FROM u, t WHERE u.id <= 40 ORDER BY u.id, t.id", true},
      // Merges look rows up and delete them after the result is filled.
      {"SELECT s FROM t WHERE a < 2000 UNION SELECT s FROM t WHERE a >= 1000", nullptr, false},
      {"SELECT s FROM t WHERE a < 2000 EXCEPT SELECT s FROM t WHERE a >= 1000", nullptr, false},
      {"SELECT s FROM t WHERE a < 2000 INTERSECT SELECT s FROM t WHERE a >= 1000", nullptr, false},
      // An IN sub-query's result is searched for every outer row.
      {"SELECT id FROM t WHERE a IN (SELECT a FROM u WHERE id < 1000) ORDER BY id",
       "SELECT id FROM t WHERE a IN (SELECT a FROM u WHERE id < 1000) ORDER BY id", true},
  };
  for (const TCase& Case : Cases) {
    ExpectLikePeer(Case.Sql, Case.PeerSql != nullptr ? Case.PeerSql : Case.Sql, Case.Ordered);
  }
}

TEST_F(ResultIndexTest, ARunAgainRefillsTheIndexAndTheResultTakesChanges) {
  Prepare("SELECT id, s FROM t ORDER BY s");
  const TTuples First = Rows();
  // The same statement again starts from an emptied result.
  EXPECT_EQ(Rows(), First);
  TDataCursor& Result = *Statement->GetResultTable();
  // Rows deleted from the filled index, and one added to it, are seen by
  // the walks that follow.
  std::vector<std::uint8_t> Buffer(Result.GetRecordSize());
  Result.SetToBegin();
  std::set<std::string> Deleted;
  int Seen = 0;
  while (Result.GetNextRecord(Buffer.data()) == 0) {
    if (++Seen % 3 != 0) continue;
    Deleted.insert(ResultFieldText(Result, 1, Buffer.data()));
    Result.DeleteRecord(Buffer.data());
  }
  ASSERT_GT(Deleted.size(), 500u);
  TTuples Expected;
  for (const auto& Row : First) {
    if (Deleted.count(Row[0]) == 0) Expected.push_back(Row);
  }
  Result.InitRecord(Buffer.data());
  const std::int32_t ID = 99999;
  Result.PutField(1, Buffer.data(), &ID, false, false);
  Result.PutField(2, Buffer.data(), "a", false, false);
  Result.AppendRecord(Buffer.data());
  Expected.insert(Expected.begin(), {"99999", "a"});
  EXPECT_EQ(CursorRows(Result), Expected);
  ExpectNavigable(Result, Expected);
}

}  // namespace
}  // namespace vorlex::testing
