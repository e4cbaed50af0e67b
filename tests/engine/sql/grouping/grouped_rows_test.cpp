// Grouped rows gathered in memory while the rows are read: the groups and
// their aggregates equal SQLite's over many groups, NULL and string keys and
// two-column keys; the second pass (HAVING, expressions over aggregates)
// sees every group; a result with a locale groups its strings by it;
// without ORDER BY the groups come in the order of their keys, NULL first,
// also when they are stored while the rows are read; groups that tie under
// ORDER BY keep the order in which they first appeared; and the groups are
// the same whatever order the rows come in.
#include <map>
#include <utility>

#include "engine/storage/table/data_table.h"
#include "tests/engine/sql/execution/execution_fixture.h"

namespace vorlex::testing {
namespace {

const std::vector<TTypedColumn> kColumns = {{"id"}, {"b"}, {"c"}, {"s", VORLEX_TYPE_ZSTRING, 8}};

class GroupedRowsTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    const char* Texts[] = {"ab", "cd", "b", "xyz", "q"};
    for (int I = 1; I <= 3000; ++I) {
      const TCell B = I % 97 == 0 ? TCell() : TCell(std::to_string((I * 7919) % 1400));
      const TCell C = I % 5 == 0 ? TCell() : TCell(std::to_string(I % 23 - 11));
      Rows.push_back({std::to_string(I), B, C, std::string(Texts[I % 5])});
    }
    MakeTypedTable(*Database, "g", kColumns, Rows);
    Peer.MakeTable("g", {{"id"}, {"b"}, {"c"}, {"s", true, 8}}, Rows);
  }
  std::vector<TRow> Rows;
};

TEST_F(GroupedRowsTest, GroupsEqualThePeers) {
  const char* Queries[] = {
      // Some 1400 groups, one of them the NULL key.
      "SELECT b, COUNT(*), COUNT(c), SUM(c), MIN(c), MAX(c) FROM g GROUP BY b",
      "SELECT s, COUNT(*), SUM(c) FROM g GROUP BY s",
      "SELECT b, s, COUNT(*), MAX(id) FROM g GROUP BY b, s",
      // The second pass over the groups.
      "SELECT b, COUNT(*) FROM g GROUP BY b HAVING COUNT(*) > 2",
      "SELECT b, SUM(c) * 2 + COUNT(*) FROM g GROUP BY b",
      // Rows a WHERE leaves.
      "SELECT s, COUNT(*), MIN(b) FROM g WHERE c > 3 GROUP BY s",
  };
  for (const char* Sql : Queries) {
    SCOPED_TRACE(Sql);
    const TTuples Expected = PeerRows(Sql, false);
    EXPECT_GT(Expected.size(), 3u);
    EXPECT_EQ(Sorted(Run(Sql)), Expected);
  }
}

TEST_F(GroupedRowsTest, ResultsWithALocaleGroupStringsByTheLocale) {
  // A result with a locale compares its string keys by that locale, so its
  // groups are matched by the index's comparison rather than by key bytes;
  // the groups still equal the peer's.
  const char* Queries[] = {
      "SELECT s, COUNT(*), SUM(c) FROM g GROUP BY s",
      "SELECT b, s, COUNT(*), MAX(id) FROM g GROUP BY b, s",
  };
  for (const char* Sql : Queries) {
    SCOPED_TRACE(Sql);
    EXPECT_EQ(Sorted(Run(std::string(Sql) + " LOCALE CODE 1033")), PeerRows(Sql, false));
  }
}

TEST_F(GroupedRowsTest, WithoutOrderByGroupsComeInKeyOrder) {
  // The groups are stored in the order they first appeared and read back
  // in the order of the grouping key, which the peer gives sorted by the
  // same columns (NULL first, strings by bytes).
  const std::pair<const char*, const char*> Queries[] = {
      {"SELECT b, COUNT(*), SUM(c) FROM g GROUP BY b",
       "SELECT b, COUNT(*), SUM(c) FROM g GROUP BY b ORDER BY b"},
      {"SELECT c, s, COUNT(*) FROM g GROUP BY c, s",
       "SELECT c, s, COUNT(*) FROM g GROUP BY c, s ORDER BY c, s"},
      {"SELECT s, MAX(id) FROM g WHERE c < 0 GROUP BY s",
       "SELECT s, MAX(id) FROM g WHERE c < 0 GROUP BY s ORDER BY s"},
  };
  for (const auto& [Sql, PeerSql] : Queries) {
    SCOPED_TRACE(Sql);
    EXPECT_EQ(Run(Sql), PeerRows(PeerSql, true));
  }
}

TEST_F(GroupedRowsTest, GroupsStoredWhileReadingEqualThoseKeptInMemory) {
  // A BLOB column sends each group to the result table as the rows are
  // read; without ORDER BY the table is made with no group index and gets
  // one at the first stored group. The groups, their order and a second
  // execution (on the table that now has the index) equal the groups
  // gathered in memory.
  const TTuples InMemory = Run("SELECT b, COUNT(*), SUM(c), MAX(id) FROM g GROUP BY b");
  ASSERT_GT(InMemory.size(), 1000u);
  TTuples Expected;
  for (std::vector<std::string> Row : InMemory) {
    Row.push_back("note");
    Expected.push_back(Row);
  }
  Prepare("SELECT b, COUNT(*), SUM(c), MAX(id), CAST('note' AS MEMO) FROM g GROUP BY b");
  EXPECT_EQ(Statement->GetResultTable()->GetTable()->GetIndexCount(), 0);
  EXPECT_EQ(ExecutionTest::Rows(), Expected);
  EXPECT_EQ(Statement->GetResultTable()->GetTable()->GetIndexCount(), 1);
  EXPECT_EQ(ExecutionTest::Rows(), Expected);
}

TEST_F(GroupedRowsTest, TiesUnderOrderByKeepTheOrderGroupsFirstAppeared) {
  // Groups of equal count sort by the order their first rows were read in.
  std::vector<std::string> Appearance;
  std::map<std::string, int> Counts;
  for (const TRow& Row : Rows) {
    const std::string Key = CellText(Row[3]);
    if (Counts[Key]++ == 0) Appearance.push_back(Key);
  }
  std::vector<std::string> Expected = Appearance;
  std::stable_sort(
      Expected.begin(), Expected.end(),
      [&](const std::string& A, const std::string& B) { return Counts[A] < Counts[B]; });
  TTuples Want;
  for (const std::string& Key : Expected) Want.push_back({Key, std::to_string(Counts[Key])});
  EXPECT_EQ(Run("SELECT s, COUNT(*) FROM g GROUP BY s ORDER BY 2"), Want);
}

TEST_F(GroupedRowsTest, HavingDropsGroupsAndKeepsTheOrderOfTheRest) {
  // AVG, HAVING and an expression over aggregates are finished group by
  // group; the groups HAVING keeps still tie under ORDER BY in the order
  // they first appeared, each with its own average (of integers, by
  // integer division).
  std::vector<std::string> Appearance;
  std::map<std::string, std::pair<long long, long long>> Totals;  // key: count, sum of id
  std::map<std::string, int> Lowest;
  for (const TRow& Row : Rows) {
    const std::string Key = CellText(Row[3]);
    const int Id = std::stoi(CellText(Row[0]));
    auto& [Count, Sum] = Totals[Key];
    if (Count++ == 0) {
      Appearance.push_back(Key);
      Lowest[Key] = Id;
    }
    Sum += Id;
  }
  TTuples Want;
  for (const std::string& Key : Appearance) {
    if (Lowest[Key] <= 1) continue;
    const auto [Count, Sum] = Totals[Key];
    Want.push_back({Key, std::to_string(Sum / Count), std::to_string(Count),
                    std::to_string(Count * 2 + 1), std::to_string(Lowest[Key])});
  }
  ASSERT_EQ(Want.size(), Appearance.size() - 1);
  EXPECT_EQ(Run("SELECT s, AVG(id), COUNT(*), COUNT(*) * 2 + 1, MIN(id) FROM g GROUP BY s "
                "HAVING MIN(id) > 1 ORDER BY 3"),
            Want);
}

TEST_F(GroupedRowsTest, GroupsEqualThePeersWhateverOrderTheRowsComeIn) {
  // The group a row joins is guessed from the group before it while such
  // guesses keep paying off: rows in runs of one group, cycling through
  // the groups forwards and backwards, scattered, and NULL keys in
  // between turn the guess on and off. Each stretch reuses groups of the
  // stretches before it.
  std::vector<TRow> Keyed;
  for (int I = 1; I <= 3000; ++I) {
    int Key = 0;
    if (I <= 600) {
      Key = I / 20;
    } else if (I <= 1500) {
      Key = I % 37;
    } else if (I <= 2200) {
      Key = (I * 7919) % 53;
    } else {
      Key = (3000 - I) % 41;
    }
    const TCell K = I % 211 == 0 ? TCell() : TCell(std::to_string(Key));
    Keyed.push_back({std::to_string(I), K, std::to_string(I % 13)});
  }
  MakeTypedTable(*Database, "k", {{"id"}, {"k"}, {"v"}}, Keyed);
  Peer.MakeTable("k", {{"id"}, {"k"}, {"v"}}, Keyed);
  const char* Sql = "SELECT k, COUNT(*), SUM(v), MIN(id), MAX(id) FROM k GROUP BY k";
  const TTuples Expected = PeerRows(Sql, false);
  ASSERT_EQ(Expected.size(), 54u);
  EXPECT_EQ(Sorted(Run(Sql)), Expected);
}

}  // namespace
}  // namespace vorlex::testing
