// The statement kinds with their texts and rights, the rights check through
// the session, the alias list's order, and what a query frees with itself.
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/source_alias_list.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/query_execution.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Checks four parts of the query model that need no statement to be run: the text and right of
// each statement kind, the rights check that travels from a parsed query through the session to a
// callback, the sorted alias list, and who frees a result cursor or a query's lists. The rights
// test works through the global CheckedRights, which RecordRight fills while CheckResultRights
// runs, so it has to be emptied before the first statement is checked.
TEST(StatementKinds, TextsAndRights) {
  struct TCase {
    int Kind;
    const char* Text;
    int Right;  // -1 = none
  };
  // The kinds are written as plain numbers, so renumbering the enumeration fails here. 23 and 255
  // lie past the last named kind and must give UNKNOWN and no right instead of reading beyond a
  // table.
  const TCase Cases[] = {{0, "UNKNOWN", -1},
                         {1, "SELECT", drRead},
                         {2, "INSERT", drInsert},
                         {3, "UPDATE", drUpdate},
                         {4, "DELETE", drDelete},
                         {5, "CREATE TABLE", drCreate},
                         {6, "ALTER TABLE", drAlter},
                         {7, "EMPTY TABLE", drDelete},
                         {8, "OPTIMIZE TABLE", drMaintain},
                         {9, "EXPORT TABLE", drRead},
                         {10, "IMPORT TABLE", drInsert},
                         {11, "VERIFY TABLE", drMaintain},
                         {12, "REPAIR TABLE", drMaintain},
                         {13, "UPGRADE TABLE", drMaintain},
                         {14, "DROP TABLE", drDrop},
                         {15, "RENAME TABLE", drRename},
                         {16, "CREATE INDEX", drCreate},
                         {17, "DROP INDEX", drDrop},
                         {18, "START TRANSACTION", -1},
                         {19, "ROLLBACK", -1},
                         {20, "COMMIT", -1},
                         {21, "BACKUP", drBackup},
                         {22, "RESTORE", drRestore},
                         {23, "UNKNOWN", -1},
                         {255, "UNKNOWN", -1}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const auto Kind = static_cast<TStatementKind>(Case.Kind);
    EXPECT_EQ(InternalStatementTypeToString(Kind), Case.Text);
    const std::optional<TDatabaseRight> Right = StatementKindRight(Kind);
    EXPECT_EQ(Right.has_value() ? static_cast<int>(*Right) : -1, Case.Right);
  }
}

// Records every rights check the session is asked for.
std::vector<int> CheckedRights;
// Answers true so that no check is refused and each statement's request is recorded in turn.
bool RecordRight(std::intptr_t, TSafeObject*, std::uint8_t Right) {
  CheckedRights.push_back(Right);
  return true;
}

TEST_F(SqlTest, ResultRightsAreCheckedThroughTheSession) {
  Session->SetCheckRightsCallback(0, &RecordRight);
  CheckedRights.clear();
  const char* Texts[] = {"SELECT * FROM t", "DELETE FROM t", "COMMIT", "INSERT INTO t VALUES (1)"};
  for (const char* Text : Texts) Parse(Text).CheckResultRights(Database.get());
  // Four statements give three entries: COMMIT needs no right, so the callback is not asked for
  // it.
  EXPECT_EQ(CheckedRights, (std::vector<int>{drRead, drDelete, drInsert}));
}

TEST(SourceAliasList, OrdersAndFindsNamesWithoutCase) {
  TSourceAliasStringList List;
  for (const char* Name : {"orders", "Customers", "items", "ORDERS", "b"}) List.Add(Name);
  // Five names are added but "ORDERS" equals "orders" without case, so it is dropped and the first
  // spelling stays.
  ASSERT_EQ(List.Count(), 4);
  EXPECT_EQ(List[0], "b");
  EXPECT_EQ(List[1], "Customers");
  EXPECT_EQ(List[2], "items");
  EXPECT_EQ(List[3], "orders");
  int Index = -1;
  EXPECT_TRUE(List.Find("CUSTOMERS", Index));
  EXPECT_EQ(Index, 1);
  // A miss still sets Index, to the place where the name would be inserted: "c" belongs between
  // "b" and "Customers", so 1, and "zz" goes after the last entry, so 4, which equals Count.
  EXPECT_FALSE(List.Find("c", Index));
  EXPECT_EQ(Index, 1);
  EXPECT_FALSE(List.Find("zz", Index));
  EXPECT_EQ(Index, 4);

  // Constructed with true, the list keeps equal names: "a" stands at 0 and the three spellings of
  // x follow from 1.
  TSourceAliasStringList Duplicates(true);
  for (const char* Name : {"x", "X", "a", "x"}) Duplicates.Add(Name);
  EXPECT_EQ(Duplicates.Count(), 4);
  EXPECT_TRUE(Duplicates.Find("x", Index));
  EXPECT_EQ(Index, 1);  // the first of the equal names
}

TEST_F(SqlTest, ALiveResultBelongsToItsSourceTable) {
  TQueryExecution& Execution = QueryExecution(Parse("SELECT * FROM t"));
  auto* Canned = new TDataCursor(Database.get(), false);
  Execution.SetResultCursor(Canned, nullptr);
  Execution.FreeResultTable();
  // A cursor that is not marked borrowed is destroyed by FreeResultTable, so the test must not
  // delete it. IsObject gets only the pointer; nothing here dereferences it.
  EXPECT_FALSE(TSafeObject::IsObject(Canned));

  auto* Live = new TDataCursor(Database.get(), false);
  // Once marked as borrowed, the cursor is only let go of by FreeResultTable, even when that is
  // called twice. The test still owns it and has to delete it at the end.
  Execution.SetResultBorrowed(true);
  Execution.SetResultCursor(Live, nullptr);
  Execution.FreeResultTable();
  Execution.FreeResultTable();
  EXPECT_TRUE(TSafeObject::IsObject(Live));
  EXPECT_EQ(Execution.GetResultCursor(), nullptr);
  delete Live;
}

TEST_F(SqlTest, FreeingListsTwiceIsHarmless) {
  TDataQuery& Query = Parse("SELECT a, SUM(b) + 1 FROM t, u GROUP BY a ORDER BY a");
  Query.FreeSourceTables();
  Query.FreeResultFields();
  // The second round meets lists that are already empty. The master source table must then read as
  // null, not as a pointer to a table that was freed.
  Query.FreeSourceTables();
  Query.FreeResultFields();
  EXPECT_TRUE(Query.SourceTables().empty());
  EXPECT_TRUE(Query.HiddenResultFields().empty());
  EXPECT_EQ(Query.GetMasterSourceTable(), nullptr);
}

}  // namespace
}  // namespace vorlex::testing
