// Saving a result to a table: the table made from a canned or a live result
// reopens with the result's columns, in its order and under its names, and
// with its rows; a live result gives the rows its WHERE lets through and its
// expression columns as stored values.
#include <cstdint>

#include "tests/engine/sql/select/select_fixture.h"

namespace vorlex::testing {
namespace {

bool RecordProgress(std::intptr_t User, std::uint16_t Percent) {
  reinterpret_cast<std::vector<int>*>(User)->push_back(Percent);
  return true;
}

class SaveResultTest : public SelectTest {
 protected:
  struct TSaved {
    std::vector<std::string> Names;
    TTuples Rows;
  };

  // The columns and rows of a table of the fixture's database.
  TSaved Reopen(const std::string& Table) {
    TDataCursor Cursor(Database.get(), false);
    Cursor.SetTableName(Table);
    Cursor.OpenCursor();
    TSaved Saved;
    for (std::uint16_t Field = 1; Field <= Cursor.GetFieldCount(); ++Field) {
      Saved.Names.push_back(Cursor.GetFieldDefinition(Field)->Name);
    }
    Saved.Rows = ResultCursorRows(Cursor);
    Cursor.CloseCursor(false);
    return Saved;
  }
};

TEST_F(SaveResultTest, TheSavedTableReopensWithTheResultsColumnsAndRows) {
  const std::string Sql = "SELECT s, x * 2 AS twice, a FROM t WHERE a > 2";
  for (const bool Live : {false, true}) {
    SCOPED_TRACE(Live ? "live" : "canned");
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    ASSERT_EQ(Statement->GetLiveResult(), Live);
    const TTuples Rows = ResultRows();
    ASSERT_EQ(Sorted(Rows), Peer.Query(Sql));
    const std::string Table = Live ? "saved_live" : "saved";
    // The database by its path, as a local session names it.
    Statement->SaveResultToTable(Directory.Path(), Table, false);
    const TSaved Saved = Reopen(Table);
    EXPECT_EQ(Saved.Names, (std::vector<std::string>{"s", "twice", "a"}));
    EXPECT_EQ(Saved.Rows, Rows);
  }
}

TEST_F(SaveResultTest, SavingReplacesATableAndReportsProgressWhenAsked) {
  std::vector<int> Percents;
  Statement->SetProgressCallback(reinterpret_cast<std::intptr_t>(&Percents), &RecordProgress);
  Prepare("SELECT a FROM t");
  ResultRows();
  Statement->SaveResultToTable(Directory.Path(), "copy", false);
  EXPECT_TRUE(Percents.empty());
  Prepare("SELECT a, k FROM u WHERE k < 3");
  ResultRows();
  Statement->SaveResultToTable(Directory.Path(), "copy", true);
  ASSERT_FALSE(Percents.empty());
  EXPECT_EQ(Percents.back(), 100);
  const TSaved Saved = Reopen("copy");
  EXPECT_EQ(Saved.Names, (std::vector<std::string>{"a", "k"}));
  EXPECT_EQ(Sorted(Saved.Rows), Peer.Query("SELECT a, k FROM u WHERE k < 3"));
}

}  // namespace
}  // namespace vorlex::testing
