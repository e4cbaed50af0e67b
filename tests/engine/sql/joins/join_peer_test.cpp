// Joined rows read through the join tree equal SQLite's answer to the same
// SQL text, as multisets, for inner, outer, Cartesian and multi-table joins,
// with and without indexes on the join columns and with the join order left
// as written.
#include <random>

#include "engine/sql/execution/select_flow.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_table.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

const std::vector<TColumnSpec> kColumns = {
    {"id", false, 0}, {"k", false, 0}, {"s", true, 8}, {"v", false, 0}};

// Rows of table Number: ids from Number * 100, small keys so that joins
// match often, no NULL join keys; table 5 is empty.
std::vector<TRow> GeneratedRows(std::mt19937& Random, int Number) {
  const int Count = Number == 5 ? 0 : 3 + static_cast<int>(Random() % 9);
  const char* Texts[] = {"ab", "Ab", "b", "cd"};
  std::vector<TRow> Rows;
  for (int I = 0; I < Count; ++I) {
    Rows.push_back({std::to_string(Number * 100 + I), std::to_string(1 + Random() % 4),
                    std::string(Texts[Random() % 4]), std::to_string(Random() % 6)});
  }
  return Rows;
}

struct TJoinCase {
  bool Indexed;
  bool NoJoinOptimize;
};

class JoinPeerTest : public SqlTest, public ::testing::WithParamInterface<TJoinCase> {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::mt19937 Random(20261213);
    for (int Number = 1; Number <= 6; ++Number) {
      const std::string Name = "t" + std::to_string(Number);
      const std::vector<TRow> Rows = GeneratedRows(Random, Number);
      std::vector<std::vector<std::int16_t>> Indexes;
      if (GetParam().Indexed) Indexes = {{2}, {3}};
      MakeTable(*Database, Name, kColumns, Rows, Indexes);
      Peer.MakeTable(Name, kColumns, Rows);
    }
  }

  // The tuples of the result columns over every joined row, sorted.
  TTuples EngineRows(const std::string& Sql) {
    TDataQuery& Query = Prepare(Sql);
    StartSelectExecution(Query);
    const TRowConditions Conditions(Query);
    TTuples Rows;
    for (bool Found = ReadSelectRow(Query, Conditions, true); Found;
         Found = ReadSelectRow(Query, Conditions, false)) {
      std::vector<std::string> Row;
      for (const auto& Field : Query.ResultFields()) {
        TSourceTable& Source = *Field->SourceTable;
        Row.push_back(
            FieldText(*Source.GetCursor(), Field->SourceFieldNumber, Source.GetCurRecordBuffer()));
      }
      Rows.push_back(Row);
    }
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  TSqlitePeer Peer;
};

TEST_P(JoinPeerTest, JoinedRowsEqualThePeers) {
  const std::string Suffix = GetParam().NoJoinOptimize ? " NOJOINOPTIMIZE" : "";
  const char* Queries[] = {
      // Cartesian products, two and three tables.
      "SELECT a.id, b.id FROM t1 a, t2 b",
      "SELECT a.id, b.id, c.id FROM t1 a, t2 b, t3 c",
      // Inner joins written in JOIN clauses and in WHERE, either way round.
      "SELECT a.id, b.id FROM t1 a INNER JOIN t2 b ON a.k = b.k",
      "SELECT a.id, b.id FROM t1 a, t2 b WHERE a.k = b.k",
      "SELECT a.id, b.id FROM t1 a, t2 b WHERE b.k = a.k",
      "SELECT a.id, b.id FROM t1 a JOIN t2 b ON a.k = b.k AND a.s = b.s",
      // One-table conditions of an inner join move to WHERE.
      "SELECT a.id, b.id FROM t1 a JOIN t2 b ON a.k = b.k AND b.v > 2",
      // Outer joins: unmatched rows with NULLs, conditions on the target stay.
      "SELECT a.id, b.id FROM t1 a LEFT OUTER JOIN t2 b ON a.k = b.k",
      "SELECT a.id, b.id FROM t1 a LEFT OUTER JOIN t2 b ON a.k = b.k AND b.v > 3",
      "SELECT a.id, b.id FROM t1 a LEFT OUTER JOIN t5 b ON a.k = b.k",
      "SELECT a.id, b.id FROM t1 a RIGHT OUTER JOIN t2 b ON a.k = b.k",
      "SELECT a.id, b.id, c.id FROM t1 a LEFT OUTER JOIN t2 b ON a.k = b.k "
      "LEFT OUTER JOIN t3 c ON b.v = c.v",
      // Chains of three and four tables.
      "SELECT a.id, b.id, c.id FROM t1 a JOIN t2 b ON a.k = b.k JOIN t3 c ON b.s = c.s",
      "SELECT a.id, b.id, c.id, d.id FROM t1 a JOIN t2 b ON a.k = b.k JOIN t3 c ON b.v = c.v "
      "JOIN t4 d ON c.k = d.k",
      "SELECT a.id, b.id, c.id, d.id FROM t1 a JOIN t2 b ON a.k = b.k LEFT OUTER JOIN t3 c "
      "ON b.v = c.v JOIN t4 d ON a.s = d.s",
      // WHERE equalities over six tables, one of them empty.
      "SELECT a.id, b.id, c.id, d.id, e.id, f.id FROM t1 a, t2 b, t3 c, t4 d, t5 e, t6 f "
      "WHERE a.k = b.k AND b.v = c.v AND c.k = d.k AND d.s = e.s AND e.k = f.k",
      "SELECT a.id, b.id, c.id, d.id, e.id, f.id FROM t1 a, t2 b, t3 c, t4 d, t6 e, t1 f "
      "WHERE a.k = b.k AND c.v = b.v AND d.k = c.k AND e.s = d.s AND f.v = e.k AND a.id < 103",
      // A table joined from a later one in WHERE.
      "SELECT a.id, b.id, c.id FROM t1 a, t2 b, t3 c WHERE b.k = c.k AND a.v = c.v",
      // Conditions that no join can take are tested per row.
      "SELECT a.id, b.id FROM t1 a, t2 b WHERE a.k = b.k OR a.v = 1",
      "SELECT a.id, b.id FROM t1 a, t2 b WHERE a.k + b.k > 5",
      "SELECT a.id, b.id FROM t1 a JOIN t2 b ON a.k = b.k WHERE NOT (a.v = b.v)",
      "SELECT a.id, b.id FROM t1 a JOIN t2 b ON a.k < b.k",
      // A column-free false condition reads nothing.
      "SELECT a.id, b.id FROM t1 a, t2 b WHERE 1 = 2",
  };
  std::size_t Compared = 0;
  for (const char* Sql : Queries) {
    SCOPED_TRACE(Sql);
    const TTuples Expected = Peer.Query(Sql);
    EXPECT_EQ(EngineRows(Sql + Suffix), Expected);
    Compared += Expected.size();
  }
  // The generated tables make the joins match often.
  EXPECT_GT(Compared, 500u);
}

INSTANTIATE_TEST_SUITE_P(Indexes, JoinPeerTest,
                         ::testing::Values(TJoinCase{false, false}, TJoinCase{true, false},
                                           TJoinCase{true, true}, TJoinCase{false, true}),
                         [](const ::testing::TestParamInfo<TJoinCase>& Info) {
                           return std::string(Info.param.Indexed ? "Indexed" : "Plain") +
                                  (Info.param.NoJoinOptimize ? "NoJoinOptimize" : "Optimized");
                         });

}  // namespace
}  // namespace vorlex::testing
