// SELECT results against SQLite over the same generated rows, for the
// queries where both dialects agree: grouping, aggregates, HAVING,
// DISTINCT, set operations, TOP against LIMIT, ordered results.
#include <random>

#include "tests/engine/sql/execution/execution_fixture.h"

namespace vorlex::testing {
namespace {

const std::vector<TTypedColumn> kT = {{"id", VORLEX_TYPE_INT32, 0},
                                      {"a", VORLEX_TYPE_INT32, 0},
                                      {"b", VORLEX_TYPE_INT32, 0},
                                      {"s", VORLEX_TYPE_ZSTRING, 8},
                                      {"g", VORLEX_TYPE_FLOAT, 0}};
const std::vector<TTypedColumn> kU = {{"id", VORLEX_TYPE_INT32, 0}, {"a", VORLEX_TYPE_INT32, 0}};

class ExecutionPeerTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    std::mt19937 Random(1213);
    const char* Texts[] = {"ab", "cd", "Ab", "x", "kiwi", "fig"};
    const char* Floats[] = {"0.5", "1.25", "-2", "3.75", "10.1"};
    std::vector<TRow> T;
    std::vector<TRow> U;
    auto Maybe = [&](int Value, int NullOneIn) -> TCell {
      if (Random() % NullOneIn == 0) return std::nullopt;
      return std::to_string(Value);
    };
    for (int I = 1; I <= 60; ++I) {
      const int A = static_cast<int>(Random() % 10);
      const int B = static_cast<int>(Random() % 5);
      T.push_back({std::to_string(I), Maybe(A, 7), Maybe(B, 9), std::string(Texts[Random() % 6]),
                   Random() % 8 == 0 ? TCell() : TCell(Floats[Random() % 5])});
    }
    for (int I = 1; I <= 25; ++I) U.push_back({std::to_string(I), Maybe(Random() % 12, 6)});
    MakeTypedTable(*Database, "t", kT, T, {{2}, {4}});
    MakeTypedTable(*Database, "u", kU, U);
    Peer.MakeTable("t", PeerColumns(kT), T);
    Peer.MakeTable("u", PeerColumns(kU), U);
    Peer.Execute("PRAGMA case_sensitive_like = ON");
  }
};

TEST_F(ExecutionPeerTest, ResultsAsMultisetsEqualThePeers) {
  const char* Queries[] = {
      // Grouping with every aggregate; NULL keys form one group on both sides.
      "SELECT b, COUNT(*), COUNT(a), SUM(a), MIN(a), MAX(a) FROM t GROUP BY b",
      "SELECT b, MIN(s), MAX(s) FROM t GROUP BY b",
      "SELECT s, AVG(g), SUM(g) FROM t GROUP BY s",
      "SELECT a, b, COUNT(*) FROM t GROUP BY a, b",
      "SELECT b, SUM(a) + COUNT(*) FROM t GROUP BY b",
      // HAVING over visible aggregates.
      "SELECT b, COUNT(*) FROM t GROUP BY b HAVING COUNT(*) > 10",
      "SELECT b, SUM(a) FROM t WHERE a > 2 GROUP BY b HAVING SUM(a) > 20",
      // One grouped row, answered from counts and indexes or by reading.
      "SELECT COUNT(*) FROM t",
      "SELECT COUNT(*) FROM t WHERE a > 4",
      "SELECT MAX(a) FROM t",
      "SELECT MIN(a) FROM t WHERE b = 2",
      "SELECT MIN(s) FROM t",
      "SELECT COUNT(a), SUM(a), MIN(a), MAX(a), AVG(g) FROM t",
      "SELECT COUNT(*), SUM(a) FROM t WHERE a > 100",
      // Grouping over a join.
      "SELECT t.b, COUNT(*) FROM t, u WHERE t.a = u.a AND u.a IS NOT NULL GROUP BY t.b",
      // DISTINCT.
      "SELECT DISTINCT b FROM t",
      "SELECT DISTINCT a, b FROM t WHERE a < 5",
      "SELECT DISTINCT s FROM t",
      // Set operations; NULLs are one value for all of them.
      "SELECT a FROM t UNION SELECT a FROM u",
      "SELECT a FROM t UNION ALL SELECT a FROM u",
      "SELECT a FROM t INTERSECT SELECT a FROM u",
      "SELECT a FROM t EXCEPT SELECT a FROM u",
      "SELECT a FROM u EXCEPT SELECT a FROM t",
      "SELECT a, b FROM t WHERE b = 1 UNION SELECT a, b FROM t WHERE a = 3",
      "SELECT a FROM t UNION SELECT a FROM u EXCEPT SELECT b FROM t",
      "SELECT a FROM t INTERSECT SELECT a FROM u INTERSECT SELECT b FROM t",
  };
  for (const char* Sql : Queries) {
    SCOPED_TRACE(Sql);
    EXPECT_EQ(Sorted(Run(Sql)), PeerRows(Sql, false));
  }
}

TEST_F(ExecutionPeerTest, OrderedResultsAndTopEqualThePeersLimit) {
  const struct {
    const char* Engine;
    const char* Peer;
  } Cases[] = {
      {"SELECT id, a FROM t ORDER BY a, id", "SELECT id, a FROM t ORDER BY a, id"},
      {"SELECT id, s FROM t ORDER BY s DESC, id", "SELECT id, s FROM t ORDER BY s DESC, id"},
      // Rows equal in every column: each keeps its place, told apart by its
      // record ID alone.
      {"SELECT b FROM t ORDER BY b", "SELECT b FROM t ORDER BY b"},
      {"SELECT b, s FROM t WHERE a > 2 ORDER BY s DESC, b",
       "SELECT b, s FROM t WHERE a > 2 ORDER BY s DESC, b"},
      // TOP without an index on the order: the table keeps the first rows.
      {"SELECT id, b FROM t ORDER BY b, id DESC TOP 5",
       "SELECT id, b FROM t ORDER BY b, id DESC LIMIT 5"},
      {"SELECT g, id FROM t WHERE g IS NOT NULL ORDER BY g DESC, id TOP 7",
       "SELECT g, id FROM t WHERE g IS NOT NULL ORDER BY g DESC, id LIMIT 7"},
      // TOP with an index on the order: reading stops after TOP rows.
      {"SELECT a FROM t ORDER BY a TOP 4", "SELECT a FROM t ORDER BY a LIMIT 4"},
      {"SELECT s FROM t ORDER BY s TOP 6", "SELECT s FROM t ORDER BY s LIMIT 6"},
      {"SELECT DISTINCT a FROM t WHERE a IS NOT NULL ORDER BY a TOP 3",
       "SELECT DISTINCT a FROM t WHERE a IS NOT NULL ORDER BY a LIMIT 3"},
      {"SELECT b, COUNT(*) FROM t GROUP BY b ORDER BY b TOP 2",
       "SELECT b, COUNT(*) FROM t GROUP BY b ORDER BY b LIMIT 2"},
      {"SELECT id, b FROM t ORDER BY b TOP 0", "SELECT id, b FROM t ORDER BY b LIMIT 0"},
      {"SELECT b, COUNT(*) FROM t GROUP BY b", "SELECT b, COUNT(*) FROM t GROUP BY b ORDER BY b"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Engine);
    EXPECT_EQ(Run(Case.Engine), PeerRows(Case.Peer, true));
  }
}

TEST_F(ExecutionPeerTest, ReExecutionWithNewParametersStartsFromAFreshState) {
  Prepare("SELECT b, COUNT(*) FROM t WHERE a > ? GROUP BY b");
  for (std::int32_t Low : {2, 7, -1}) {
    SCOPED_TRACE(Low);
    TFieldDefinition Definition;
    Definition.DataType = VORLEX_TYPE_INT32;
    Definition.PhysicalSize = 4;
    Definition.Offset = 0;
    char Buffer[5] = {1};
    std::memcpy(Buffer + 1, &Low, 4);
    std::string Plan;
    TDataCursor& Cursor =
        *Statement->ExecuteStatement({1, &Definition, Buffer, sizeof(Buffer)}, {}, Plan);
    EXPECT_EQ(Sorted(CursorRows(Cursor)),
              PeerRows("SELECT b, COUNT(*) FROM t WHERE a > " + std::to_string(Low) + " GROUP BY b",
                       false));
  }
}

// A canned result of a few rows stays in its table's cache between
// executions; one larger than the cache goes to its file in runs. A prepared
// range executed again at widths on both sides of the cache, each after the
// other kind, answers as the peer does every time.
TEST_F(ExecutionPeerTest, ReExecutedRangesOnBothSidesOfTheResultCacheEqualThePeers) {
  std::vector<TRow> Rows;
  for (int I = 1; I <= 3000; ++I)
    Rows.push_back({std::to_string(I), std::to_string(I * 7919 % 3000), "r" + std::to_string(I)});
  const std::vector<TTypedColumn> Columns = {
      {"id", VORLEX_TYPE_INT32, 0}, {"a", VORLEX_TYPE_INT32, 0}, {"s", VORLEX_TYPE_ZSTRING, 12}};
  MakeTypedTable(*Database, "w", Columns, Rows, {{1}, {2}});
  Peer.MakeTable("w", PeerColumns(Columns), Rows);
  Prepare("SELECT id, a, s FROM w WHERE a >= ? AND a < ?");
  TFieldDefinition Definitions[2];
  for (int I = 0; I < 2; ++I) {
    Definitions[I].DataType = VORLEX_TYPE_INT32;
    Definitions[I].PhysicalSize = 4;
    Definitions[I].Offset = static_cast<std::uint16_t>(I * 5);
  }
  const std::pair<std::int32_t, std::int32_t> Ranges[] = {
      {100, 180}, {5, 2995}, {2000, 2070}, {2100, 2170}, {0, 3000}, {40, 140}, {2990, 3100}};
  for (const auto& [Low, High] : Ranges) {
    SCOPED_TRACE(std::to_string(Low) + ".." + std::to_string(High));
    char Buffer[10] = {1, 0, 0, 0, 0, 1};
    std::memcpy(Buffer + 1, &Low, 4);
    std::memcpy(Buffer + 6, &High, 4);
    std::string Plan;
    TDataCursor& Cursor =
        *Statement->ExecuteStatement({2, Definitions, Buffer, sizeof(Buffer)}, {}, Plan);
    EXPECT_EQ(Cursor.GetRecordCount(), std::min(High, 3000) - Low);
    EXPECT_EQ(Sorted(CursorRows(Cursor)),
              PeerRows("SELECT id, a, s FROM w WHERE a >= " + std::to_string(Low) + " AND a < " +
                           std::to_string(High),
                       false));
  }
}

}  // namespace
}  // namespace vorlex::testing
