// UPDATE, DELETE and INSERT ... SELECT that move, remove or add rows of the
// very index or table their rows are read through, against SQLite on the
// same rows: each statement changes exactly the rows its WHERE selects as
// they stood when it began, each once, whichever way a changed key moves
// (backward, forward, out of or within the range read) and whichever index
// finds the rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

// k(id, v, w): id = 10, 20, ... (so that id + 1 .. id + 9 never meets
// another row's id), v = 7i mod 10 (ten values, each on every tenth row),
// w = i. m(v, x): v = 0 ... 4 once each and v = 3 once more, so that a join
// on v reaches some rows of k twice.
constexpr const char* Keyed = "CREATE TABLE k (id INTEGER, v INTEGER, w INTEGER, PRIMARY KEY (id))";
constexpr const char* Plain = "CREATE TABLE k (id INTEGER, v INTEGER, w INTEGER)";

struct TMoveCase {
  const char* Name;
  const char* Table;   // Keyed or Plain
  const char* Index;   // a CREATE INDEX on k run in both engines, or null
  const char* Ours;    // the statement in this engine's dialect
  const char* Theirs;  // SQLite's; null: the same text
  std::int32_t Rows;   // rows of k
};

class MovingRowsTest : public ChangeTest, public ::testing::WithParamInterface<TMoveCase> {
 protected:
  // Creates k and m in both engines with the rows above.
  void SeedMoving(const TMoveCase& Case) {
    for (const char* Text : {Case.Table, Case.Index, "CREATE TABLE m (v INTEGER, x INTEGER)"}) {
      if (Text == nullptr) continue;
      Run(Text);
      Peer.Execute(Text);
    }
    Append("k", Case.Rows, [](std::int32_t I) {
      return std::vector<std::int32_t>{10 * I, 7 * I % 10, I};
    });
    Append("m", 6, [](std::int32_t I) {
      const std::int32_t V = I < 6 ? I - 1 : 3;
      return std::vector<std::int32_t>{V, 100 * V + I};
    });
  }

 private:
  // Appends rows 1 ... Count, as Values gives them, to both engines.
  template <typename TValues>
  void Append(const std::string& Table, std::int32_t Count, TValues&& Values) {
    TDataCursor Writer(Shared, false);
    Writer.SetTableName(Table);
    Writer.OpenCursor();
    std::vector<std::uint8_t> Record(Writer.GetRecordSize());
    Peer.Execute("BEGIN");
    for (std::int32_t I = 1; I <= Count; ++I) {
      const std::vector<std::int32_t> Row = Values(I);
      Writer.InitRecord(Record.data());
      std::string Insert = "INSERT INTO " + Table + " VALUES (";
      for (std::size_t F = 0; F < Row.size(); ++F) {
        Writer.PutField(static_cast<std::uint16_t>(F + 1), Record.data(), &Row[F], false, false);
        Insert += (F > 0 ? ", " : "") + std::to_string(Row[F]);
      }
      Writer.AppendRecord(Record.data());
      Peer.Execute(Insert + ")");
    }
    Peer.Execute("COMMIT");
    Writer.CloseCursor(false);
  }
};

TEST_P(MovingRowsTest, ChangesTheRowsThePeerChanges) {
  const TMoveCase& Case = GetParam();
  SeedMoving(Case);
  const std::int32_t Ours = Run(Case.Ours);
  const std::int32_t Theirs = RunPeer(Case.Theirs != nullptr ? Case.Theirs : Case.Ours);
  EXPECT_EQ(Ours, Theirs);
  EXPECT_EQ(Rows("k"), Peer.Query("SELECT * FROM k"));
}

constexpr std::int32_t Few = 20;
// Enough rows for several data and index pages.
constexpr std::int32_t Many = 2000;

const TMoveCase kMoveCases[] = {
    // The primary index on id finds the rows.
    {"KeyOutOfRangeForward", Keyed, nullptr, "UPDATE k SET id = id + 2000 WHERE id <= 1000",
     nullptr, Few},
    {"KeyOutOfRangeBackward", Keyed, nullptr, "UPDATE k SET id = id - 2000 WHERE id >= 50", nullptr,
     Few},
    {"KeyForwardWithinRange", Keyed, nullptr, "UPDATE k SET id = id + 1 WHERE id <= 150", nullptr,
     Few},
    {"KeyBackwardWithinRange", Keyed, nullptr, "UPDATE k SET id = id - 1 WHERE id >= 50", nullptr,
     Few},
    {"KeyReversedWithinRange", Keyed, nullptr,
     "UPDATE k SET id = 305 - id WHERE id BETWEEN 100 AND 200", nullptr, Few},
    {"KeyIntoRangeFromBelow", Keyed, nullptr, "UPDATE k SET id = id + 95 WHERE id < 100", nullptr,
     Few},
    {"KeyEqualsOne", Keyed, nullptr, "UPDATE k SET id = id + 2000 WHERE id = 70", nullptr, Few},
    {"KeyWholeTable", Keyed, nullptr, "UPDATE k SET id = id + 1", nullptr, Few},
    {"KeyWholeTableBackward", Keyed, nullptr, "UPDATE k SET id = 0 - id", nullptr, Few},
    {"KeyByOtherColumn", Keyed, nullptr, "UPDATE k SET id = id + 2000 WHERE w > 5", nullptr, Few},
    // A non-unique secondary index on v finds them.
    {"IndexOutOfRange", Keyed, "CREATE INDEX kv ON k (v)", "UPDATE k SET v = v + 10 WHERE v < 5",
     nullptr, Few},
    {"IndexStepWithinRange", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET v = v + 1 WHERE v < 5", nullptr, Few},
    {"IndexBackward", Keyed, "CREATE INDEX kv ON k (v)", "UPDATE k SET v = v - 3 WHERE v >= 3",
     nullptr, Few},
    {"IndexReversed", Keyed, "CREATE INDEX kv ON k (v)", "UPDATE k SET v = 9 - v WHERE v > 1",
     nullptr, Few},
    {"IndexWholeTable", Plain, "CREATE INDEX kv ON k (v)", "UPDATE k SET v = v + 1", nullptr, Few},
    {"IndexEquality", Plain, "CREATE INDEX kv ON k (v)", "UPDATE k SET v = v + 1 WHERE v = 3",
     nullptr, Few},
    {"DescendingIndex", Plain, "CREATE INDEX kv ON k (v DESC)",
     "UPDATE k SET v = v + 1 WHERE v < 5", nullptr, Few},
    {"UniqueIndexOnOtherColumn", Plain, "CREATE UNIQUE INDEX kw ON k (w)",
     "UPDATE k SET w = w + 100 WHERE w <= 10", nullptr, Few},
    {"OtherColumnThroughIndex", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET w = w + 100 WHERE v < 5", nullptr, Few},
    {"UnindexedWhere", Plain, nullptr, "UPDATE k SET v = v + 1 WHERE v < 5", nullptr, Few},
    {"OrOfIndexedRanges", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET v = v + 5, id = id + 1 WHERE v < 2 OR id > 150", nullptr, Few},
    // Joins and sub-queries find them.
    {"JoinedKeyMoves", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET id = id + 2000 FROM k INNER JOIN m ON k.v = m.v",
     "UPDATE k SET id = id + 2000 FROM m WHERE k.v = m.v", Few},
    {"JoinedIndexedColumnMoves", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET v = k.v + 1 FROM k, m WHERE k.v = m.v AND m.x < 400",
     "UPDATE k SET v = k.v + 1 FROM m WHERE k.v = m.v AND m.x < 400", Few},
    {"JoinDrivenByOtherTable", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET v = k.v + 1 FROM k INNER JOIN m ON m.v = k.v WHERE m.x >= 304",
     "UPDATE k SET v = k.v + 1 FROM m WHERE m.v = k.v AND m.x >= 304", Few},
    {"SelfJoinReadsRowsAsTheyStood", Keyed, nullptr,
     "UPDATE k SET v = p.v + 1 FROM k INNER JOIN k p ON k.id = p.id + 10",
     "UPDATE k SET v = p.v + 1 FROM k AS p WHERE k.id = p.id + 10", Few},
    {"SubQueryOnOtherTable", Keyed, "CREATE INDEX kv ON k (v)",
     "UPDATE k SET v = v + 1 WHERE v IN (SELECT v FROM m)", nullptr, Few},
    {"SubQueryOnSameTable", Keyed, nullptr,
     "UPDATE k SET id = id + 2000 WHERE id IN (SELECT id FROM k WHERE v < 5)", nullptr, Few},
    {"SubQueryOrColumnOnSameTable", Keyed, nullptr,
     "UPDATE k SET id = id + 5 WHERE id IN (SELECT id + 10 FROM k) OR w = 1", nullptr, Few},
    // DELETE through the index it removes keys from.
    {"DeleteKeyRange", Keyed, nullptr, "DELETE FROM k WHERE id <= 1000", nullptr, Few},
    {"DeleteKeyTail", Keyed, nullptr, "DELETE FROM k WHERE id > 100", nullptr, Few},
    {"DeleteIndexRange", Keyed, "CREATE INDEX kv ON k (v)", "DELETE FROM k WHERE v < 5", nullptr,
     Few},
    {"DeleteIndexEquality", Plain, "CREATE INDEX kv ON k (v)", "DELETE FROM k WHERE v = 4", nullptr,
     Few},
    {"DeleteUnindexed", Plain, nullptr, "DELETE FROM k WHERE w > 5", nullptr, Few},
    {"DeleteJoined", Keyed, "CREATE INDEX kv ON k (v)", "DELETE FROM k INNER JOIN m ON k.v = m.v",
     "DELETE FROM k WHERE v IN (SELECT v FROM m)", Few},
    {"DeleteSelfJoin", Keyed, nullptr, "DELETE FROM k INNER JOIN k p ON k.id = p.id + 10",
     "DELETE FROM k WHERE id IN (SELECT id + 10 FROM k)", Few},
    {"DeleteSelfJoinBackward", Keyed, nullptr, "DELETE FROM k INNER JOIN k p ON k.id = p.id - 10",
     "DELETE FROM k WHERE id IN (SELECT id - 10 FROM k)", Few},
    {"DeleteSubQueryOrColumn", Keyed, nullptr,
     "DELETE FROM k WHERE id IN (SELECT id + 10 FROM k) OR w = 1", nullptr, Few},
    {"DeleteSubQueryOnSameTable", Keyed, nullptr,
     "DELETE FROM k WHERE id IN (SELECT id FROM k WHERE v < 5)", nullptr, Few},
    // INSERT ... SELECT reading the table it appends to.
    {"InsertSelectWholeTable", Keyed, nullptr, "INSERT INTO k SELECT id + 5, v, w FROM k", nullptr,
     Few},
    {"InsertSelectKeyRange", Keyed, nullptr,
     "INSERT INTO k SELECT id + 5, v, w FROM k WHERE id <= 1000", nullptr, Few},
    {"InsertSelectIndexRange", Plain, "CREATE INDEX kv ON k (v)",
     "INSERT INTO k SELECT id, v + 1, w FROM k WHERE v < 5", nullptr, Few},
    {"InsertSelectUnindexed", Plain, nullptr,
     "INSERT INTO k SELECT id, v, w + 1 FROM k WHERE w > 3", nullptr, Few},
    // Many rows: several pages of data and of index keys.
    {"ManyKeyOutOfRange", Keyed, nullptr, "UPDATE k SET id = id + 100000 WHERE id <= 100000",
     nullptr, Many},
    {"ManyIndexStep", Keyed, "CREATE INDEX kv ON k (v)", "UPDATE k SET v = v + 1 WHERE v < 5",
     nullptr, Many},
    {"ManyDeleteIndexRange", Keyed, "CREATE INDEX kv ON k (v)", "DELETE FROM k WHERE v < 5",
     nullptr, Many},
    {"ManyInsertSelect", Plain, "CREATE INDEX kv ON k (v)",
     "INSERT INTO k SELECT id, v + 1, w FROM k WHERE v < 5", nullptr, Many},
};

INSTANTIATE_TEST_SUITE_P(Statements, MovingRowsTest, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<TMoveCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// A joined UPDATE whose rows read the very table it changes: every note
// takes the text its predecessor had before the statement changed any,
// memo contents included, as SQLite gives it.
TEST_F(ChangeTest, JoinedUpdateReadsTheTableAsItStoodBeforeIt) {
  Run("CREATE TABLE n (id INTEGER, note MEMO, PRIMARY KEY (id))");
  Peer.Execute("CREATE TABLE n (id INTEGER PRIMARY KEY, note TEXT)");
  for (int Id = 1; Id <= 40; ++Id) {
    // Lengths that differ from row to row, so that a changed memo takes
    // other blocks than the one it had.
    const std::string Insert = "INSERT INTO n VALUES (" + std::to_string(Id) + ", 'note " +
                               std::to_string(Id) + std::string(Id * 37 % 300, '.') + "')";
    Run(Insert);
    Peer.Execute(Insert);
  }
  EXPECT_EQ(Run("UPDATE n SET note = p.note FROM n INNER JOIN n p ON n.id = p.id + 1"),
            RunPeer("UPDATE n SET note = p.note FROM n AS p WHERE n.id = p.id + 1"));
  std::vector<std::string> Theirs;
  for (const auto& Row : Peer.OrderedQuery("SELECT note FROM n ORDER BY id")) {
    Theirs.push_back(Row.front());
  }
  EXPECT_EQ(BlobTexts(*Shared, "n", 2), Theirs);
}

}  // namespace
}  // namespace vorlex::testing
