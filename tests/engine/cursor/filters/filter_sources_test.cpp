// Where a filter's values come from: whole memo BLOBs read for each record,
// constants linked to an outer row that ResetFilter takes over, and the
// owner value of callback filters that CheckCallbacks hands on.
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/cursor_table_services.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "tests/engine/cursor/filters/filters_fixture.h"

namespace vorlex::testing {
namespace {

using TIDs = std::vector<std::int32_t>;

class FilterSourcesTest : public FiltersTest {
 protected:
  // Writes Text as the memo of the record in slot Number.
  static void PutMemo(TDataCursor& Writer, std::int32_t Number, const std::string& Text) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TBlobBuffer Buffer(&Writer);
    Buffer.FieldDefinition = *Writer.GetPhysicalFieldDefinition(fNotes);
    Buffer.Value.assign(Text.begin(), Text.end());
    Buffer.Signature = Writer.Records().GetNextBlobSignature();
    WriteBlobChain(*Table.GetBlobFile(), &Writer, Buffer);
    TRecord* Record = nullptr;
    while (!Writer.Records().GetRecord(Number, false, 0, Record, true)) {
    }
    Writer.PutPhysicalField(fNotes, Record->Bytes(), &Buffer.FirstBlock, false);
    Writer.Records().PutBlobSignature(fNotes, Record->Bytes(), Buffer.Signature, true);
    Record->Modified = true;
    Writer.Records().PutRecord(Record);
    Table.UpdateHeaderStamps(true, false, true);
    Table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Table.WriteUnlockTable();
  }
};

TEST_F(FilterSourcesTest, MemosAreJudgedWholeAndNullMemosAsEmptyTexts) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  const std::string Long = std::string(5000, 'x') + "needle" + std::string(3000, 'y');
  PutMemo(Writer, InsertRow(Writer, {.Name = "long"}), Long);
  PutMemo(Writer, InsertRow(Writer, {.Name = "short"}), "a needle");
  InsertRow(Writer, {.Name = "none"});
  PutMemo(Writer, InsertRow(Writer, {.Name = "other"}), "haystack");
  struct TCase {
    const char* Text;
    TIDs IDs;
  } const Cases[] = {
      {"Notes LIKE '%needle%'", {1, 2}}, {"Notes LIKE '%y'", {1}},
      {"Notes = 'haystack'", {4}},       {"Notes IS NULL", {3}},
      {"LENGTH(Notes) > 4000", {1}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(Select(Case.Text), Case.IDs);
  }
}

TEST_F(FilterSourcesTest, ResetFilterTakesTheOuterRowsValues) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  for (std::int32_t Count : {4, 6, 10}) InsertRow(Writer, {.Name = "n", .Count = Count});
  TDataCursor& Cursor = OpenItems();
  TExpToken* Tree = Cursor.Filters().ParseFilter("\"Count\" = 0");
  Cursor.Filters().VerifyFilter(Tree);
  // The outer row's value stands in a node of the outer expression.
  TExpToken* Outer = new TExpToken;
  Outer->TokenType = etCONST;
  Outer->TokenOperator = eoCONST;
  Outer->DataType = VORLEX_TYPE_INT32;
  Outer->SetDataSize(4);
  Tree->RightToken->LinkedToken = Outer;
  TFilter* Filter = Cursor.AddFilter({.Tree = Tree}, {.OwnsExpression = true});
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Walk(Cursor), TIDs{});
  for (const auto& [Value, IDs] : {std::pair{6, TIDs{2}}, std::pair{10, TIDs{3}}}) {
    std::int32_t Stored = Value;
    std::memcpy(Outer->ValueData, &Stored, sizeof Stored);
    Cursor.ResetFilter(Filter, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Walk(Cursor), IDs);
  }
  Cursor.DropFilter(Filter);
  FreeExpressionTokens(Outer);
}

TEST_F(FilterSourcesTest, CallbackFiltersFollowTheirOwnersNewValue) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  for (std::int32_t Count : {1, 2, 3, 4}) InsertRow(Writer, {.Count = Count});
  TDataCursor& Cursor = OpenItems();
  // The owner value is the largest record ID let through.
  TFilter* Filter = Cursor.AddFilter(
      {.CallbackData = 2,
       .Callback = [](std::intptr_t Most, std::uint16_t, const std::uint8_t* Record, std::int32_t) {
         return TCursorRecords::GetRecordID(Record) <= Most;
       }});
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Walk(Cursor), (TIDs{1, 2}));
  Cursor.CheckCallbacks(3);
  EXPECT_EQ(Filter->GetCallbackData(), 3);
  // Active callback filters are judged again at every read lock.
  Cursor.ReadLockTable();
  Cursor.ReadUnlockTable();
  EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 3}));
}

// A filter's table functions answer for the filter's own cursor: the
// evaluator's services are there without the SQL engine, LASTAUTOINC of the
// cursor's table (named with or without path and extension) is its last
// auto-increment value, of another table 0.
TEST_F(FilterSourcesTest, TableFunctionsOfAFilterAnswerForItsCursor) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  for (std::int32_t Count : {0, 3, 7}) InsertRow(Writer, {.Name = "n", .Count = Count});
  TDataTable& Table = *Writer.GetTable();
  Table.WriteLockTable();
  Table.SetLastAutoIncID(7);
  Publish(Table);
  struct TCase {
    const char* Text;
    TIDs IDs;
  } const Cases[] = {
      {"\"Count\" = LASTAUTOINC('Items')", {3}},
      {"\"Count\" = LASTAUTOINC('items.dat')", {3}},
      {"\"Count\" = IDENT_CURRENT('Items') - 4", {2}},
      {"\"Count\" = LASTAUTOINC('Other')", {1}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(Select(Case.Text), Case.IDs);
  }
}

TEST_F(FilterSourcesTest, TableServicesAnswerForLiveCursorsOnly) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  std::int32_t ID = -1;
  ASSERT_TRUE(CursorGetLastAutoIncID(&Cursor, ID));
  EXPECT_EQ(ID, Cursor.Records().GetLastAutoIncID());
  std::string Name;
  const TExpToken Argument;
  ASSERT_TRUE(CursorArgumentTableName(&Cursor, Argument, Name));
  EXPECT_EQ(Name, "Items");
  // Anything that is no live cursor is declined without being read.
  std::int64_t NotACursor = 0;
  EXPECT_FALSE(CursorGetLastAutoIncID(&NotACursor, ID));
  EXPECT_FALSE(CursorArgumentTableName(nullptr, Argument, Name));
  EXPECT_EQ(CursorTableServices().GetLastAutoIncID, &CursorGetLastAutoIncID);
}

}  // namespace
}  // namespace vorlex::testing
