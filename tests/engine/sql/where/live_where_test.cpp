// A live SELECT is the table's own cursor carrying the WHERE filters: what
// it reads equals SQLite's rows for the same condition, and a record posted
// through it is seen by the next query.
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

const std::vector<TColumnSpec> kPeople = {{"id", false, 0}, {"k", false, 0}, {"s", true, 8}};

std::vector<TRow> PeopleRows() {
  std::vector<TRow> Rows;
  const char* Texts[] = {"abc", "Abd", "b", "ab%", "xyz"};
  for (int I = 1; I <= 24; ++I) {
    TCell Text = I % 6 == 0 ? TCell() : TCell(Texts[I % 5]);
    Rows.push_back({std::to_string(I), std::to_string(I % 5), Text});
  }
  return Rows;
}

class LiveWhereTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    // Only the second column, k, gets an index, so conditions on id and s have none to use.
    MakeTable(*Database, "people", kPeople, PeopleRows(), {{2}});
    Peer.MakeTable("people", kPeople, PeopleRows());
    // SQLite's LIKE ignores ASCII case by default; without this the peer would also return the
    // 'abc' rows for 'A%'.
    Peer.Execute("PRAGMA case_sensitive_like = ON");
    Statement->SetRequestLive(true);
  }

  // The rows the live result cursor of Sql reads, sorted.
  TTuples LiveRows(const std::string& Sql) {
    Prepare(Sql);
    EXPECT_TRUE(Statement->GetLiveResult()) << Sql;
    std::string Plan;
    TDataCursor* Cursor = Statement->ExecuteStatement({}, {}, Plan);
    EXPECT_EQ(Cursor, Statement->GetResultTable());
    TTuples Rows;
    std::vector<std::uint8_t> Buffer(Cursor->GetRecordSize());
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(Buffer.data()) == 0) {
      std::vector<std::string> Row;
      for (std::uint16_t Field = 1; Field <= Cursor->GetFieldCount(); ++Field) {
        Row.push_back(FieldText(*Cursor, Field, Buffer.data(), true));
      }
      Rows.push_back(Row);
    }
    // No ORDER BY fixes the order, so the rows are compared as sorted text, where id 10 stands
    // before id 2.
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  TSqlitePeer Peer;
};

TEST_F(LiveWhereTest, FilteredRowsEqualThePeers) {
  // The conditions must each match some row. For the one with NOT, OR and s = 'b', the text 'b'
  // stands in rows 2, 7, 17 and 22, and id > 10 removes the last two, which leaves 2 and 7.
  const char* Conditions[] = {
      "k = 3",
      "id < 7",
      "k BETWEEN 2 AND 3",
      "k IN (1, 4)",
      "s LIKE 'ab%'",
      "s LIKE 'A%'",
      "s IS NULL",
      "s IS NOT NULL AND k > 2",
      "k = 1 OR id >= 20",
      "NOT (k = 2)",
      "NOT (k < 2 OR id > 10) AND s = 'b'",
      "3 > k",
  };
  for (const char* Condition : Conditions) {
    const std::string Sql = std::string("SELECT * FROM people WHERE ") + Condition;
    SCOPED_TRACE(Sql);
    const TTuples Expected = Peer.Query(Sql);
    // Keeps a condition from passing merely because both sides return nothing.
    EXPECT_FALSE(Expected.empty());
    EXPECT_EQ(LiveRows(Sql), Expected);
  }
  // Chosen columns are mapped in their written order.
  EXPECT_EQ(LiveRows("SELECT s, id FROM people WHERE id <= 2"),
            Peer.Query("SELECT s, id FROM people WHERE id <= 2"));
}

TEST_F(LiveWhereTest, ARecordPostedThroughTheResultShowsInTheNextQuery) {
  // The rows are not looked at; the call leaves Statement executed, so that its result cursor can
  // take the new record.
  LiveRows("SELECT * FROM people WHERE k = 4");
  TDataCursor& Cursor = *Statement->GetResultTable();
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.InitRecord(Buffer.data());
  const std::int32_t Id = 99;
  const std::int32_t K = 4;
  Cursor.PutField(1, Buffer.data(), &Id, false, false);
  Cursor.PutField(2, Buffer.data(), &K, false, false);
  Cursor.PutField(3, Buffer.data(), "new", false, false);
  Cursor.AppendRecord(Buffer.data());
  // The made rows end at id 24, so the posted record is the only one that id > 90 can find.
  EXPECT_EQ(LiveRows("SELECT * FROM people WHERE id > 90"), (TTuples{{"99", "4", "new"}}));
}

TEST_F(LiveWhereTest, OnlyASingleUnorderedUngroupedTableIsLive) {
  const char* Canned[] = {
      "SELECT DISTINCT k FROM people",   "SELECT * FROM people a, people b",
      "SELECT k FROM people GROUP BY k", "SELECT * FROM people TOP 3",
      "SELECT * FROM people ORDER BY s", "SELECT COUNT(*) FROM people",
      "SELECT * INTO other FROM people",
  };
  // SetUp asked for a live result, so a false answer here is the engine's own choice, already
  // known after Prepare.
  for (const char* Sql : Canned) {
    SCOPED_TRACE(Sql);
    Prepare(Sql);
    EXPECT_FALSE(Statement->GetLiveResult());
  }
  Prepare("SELECT id, k + 1 FROM people WHERE s = 'b'");
  EXPECT_TRUE(Statement->GetLiveResult());
}

}  // namespace
}  // namespace vorlex::testing
