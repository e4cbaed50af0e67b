// A cursor's life on its database: the cursor list, opening and closing its
// table (shared by use counts, exclusive, read-only, passwords), the names it
// keeps, change detection and its callback slots.
#include <algorithm>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {
namespace {

// Takes a cursor through its life on a database directory, from construction through opening,
// sharing and closing until it is freed. Most tests create the Items table with MakeItems, take an
// opened cursor from OpenItems or an unopened one from NewCursor, and read the result back through
// the cursor and its table. The Cursors and Tables lists of the database are the shared state:
// they tell whether a cursor is registered and whether a table is still held open. Refused calls
// are caught with ErrorOf, and AskOtherProcess runs a lambda on another process's database where a
// lock or a stamp has to come from outside.
bool Listed(const TDataDirectory& Database, const TDataCursor* Cursor) {
  return std::find(Database.Cursors.begin(), Database.Cursors.end(), Cursor) !=
         Database.Cursors.end();
}

TEST_F(CursorTest, ACursorIsListedOnItsDatabaseUntilItIsFreed) {
  auto Cursor = std::make_unique<TDataCursor>(Database.get(), false);
  EXPECT_TRUE(Listed(*Database, Cursor.get()));
  EXPECT_TRUE(TSafeObject::IsObject(Cursor.get()));
  // The address is kept apart because reset() leaves the unique_ptr null; Listed compares it with
  // the list entries and does not dereference it.
  const TDataCursor* Gone = Cursor.get();
  Cursor.reset();
  EXPECT_FALSE(Listed(*Database, Gone));
}

TEST_F(CursorTest, ADatabaseFreesTheCursorsLeftOnIt) {
  MakeItems();
  // Left to the database: it closes the cursor's table and frees the cursor
  // (the sanitizer reports anything left behind).
  auto* Cursor = new TDataCursor(Database.get(), false);
  Cursor->SetTableName("Items");
  Cursor->OpenCursor();
  ASSERT_EQ(Database->Tables.size(), 1u);
  // The table is still open at this point, as the one entry in Tables shows, so the database has
  // both a table to close and a cursor to free.
  Database.reset();
  EXPECT_FALSE(TSafeObject::IsObject(Cursor));
}

TEST_F(CursorTest, OpenTakesTheTableLayoutAndPositionsBeforeTheFirstRecord) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  ASSERT_TRUE(Cursor.GetIsOpen());
  const TItemsDefinitions Definitions;
  EXPECT_EQ(Cursor.GetFieldCount(), Definitions.Fields.size());
  EXPECT_EQ(Cursor.GetRecordSize(), Cursor.GetTable()->GetRecordSize());
  // Record sizes are multiples of 8, and the cursor's equals the table's, so a buffer sized from
  // the cursor holds a whole record of the table.
  EXPECT_EQ(Cursor.GetRecordSize() % 8, 0);
  // An ordinary open starts on index position 0, unlike a source table, which starts in
  // PhysicalOrderPosition.
  EXPECT_EQ(Cursor.GetIndexPos(), 0);
  // The table is empty: before the first and after the last at once.
  EXPECT_TRUE(Cursor.GetAtBOF());
  EXPECT_TRUE(Cursor.GetAtEOF());
  EXPECT_FALSE(Cursor.Flags().ReadOnly);
  for (TRecord* Record : {Cursor.Records().GetCurrentRecord(), Cursor.Records().GetEditRecord(),
                          Cursor.Records().GetWorkRecord()})
    EXPECT_NE(Record, nullptr);
  // Autoincrement, Required and a default text are noticed while copying.
  EXPECT_TRUE(Cursor.Records().GetHasAutoIncFields());
  EXPECT_TRUE(Cursor.Records().GetNeedsValidityCheck());
  EXPECT_TRUE(Cursor.Records().GetHasDefaults());
  EXPECT_FALSE(Cursor.Records().GetHasCalculatedFields());

  // The copies are private and carry their origin.
  const TFieldDefinition* Name = Cursor.GetFieldDefinitionByPos(fName);
  EXPECT_NE(Name, Cursor.GetPhysicalFieldDefinitionByPos(fName));
  EXPECT_EQ(Name->OriginName, "Items.Name");
  EXPECT_EQ(Name->SourceFieldNo, fName);
  EXPECT_EQ(Name->OriginDatabase, Path());
  // Field numbers start at 1 but the vector of definitions at 0, so field 1 is compared with
  // Fields[0]. The private copies have to keep the table's offsets, because both describe the same
  // record bytes.
  for (std::uint16_t N = 1; N <= Cursor.GetFieldCount(); ++N)
    EXPECT_EQ(Cursor.GetFieldDefinitionByPos(N)->Offset, Definitions.Fields[N - 1u].Offset);
}

TEST_F(CursorTest, ResultSetsAndSourceTablesFillOnlyWhatTheyOwn) {
  MakeItems();
  TDataCursor& Result = NewCursor();
  // The flag has to be set before the open, which decides by it what to fill in: a result set
  // still gets its SourceFieldNo but leaves OriginName empty.
  Result.Flags().IsResultSet = true;
  Result.OpenCursor();
  EXPECT_EQ(Result.GetFieldDefinitionByPos(fName)->SourceFieldNo, fName);
  EXPECT_EQ(Result.GetFieldDefinitionByPos(fName)->OriginName, "");
  EXPECT_EQ(Result.GetIndexPos(), 0);

  // Result stays open while Source opens, so the use count checked at the end is 2, one for each
  // cursor.
  TDataCursor& Source = NewCursor();
  Source.Flags().IsSourceTable = true;
  Source.OpenCursor();
  EXPECT_EQ(Source.GetIndexPos(), PhysicalOrderPosition);
  EXPECT_EQ(Source.GetBookmarkSize(), 4);
  // Neither counts as a client use of the table.
  EXPECT_EQ(Source.GetTable()->GetUseCount(), 2);
  EXPECT_EQ(Source.GetTable()->GetClientUseCount(), 0);
}

TEST_F(CursorTest, CursorsOnOneTableShareTheTableByUseCount) {
  MakeItems();
  TDataCursor& First = OpenItems();
  // The name differs in case on purpose: ITEMS has to find the table already open as Items instead
  // of opening it a second time.
  TDataCursor& Second = NewCursor("ITEMS");
  Second.OpenCursor();
  ASSERT_EQ(First.GetTable(), Second.GetTable());
  // Taken while First is open, because closing First sets its table pointer to null. The pointer
  // stays usable as long as Second holds its use of the table.
  TDataTable* Table = First.GetTable();
  EXPECT_EQ(Table->GetUseCount(), 2);
  EXPECT_EQ(Database->Tables.size(), 1u);

  // This close gives back one use, from 2 to 1, and drops First's own fields and records. The
  // table stays because Second still uses it.
  First.CloseCursor(false);
  EXPECT_FALSE(First.GetIsOpen());
  EXPECT_EQ(First.GetTable(), nullptr);
  EXPECT_EQ(First.GetFieldCount(), 0);
  EXPECT_EQ(First.Records().GetCurrentRecord(), nullptr);
  EXPECT_EQ(Table->GetUseCount(), 1);
  First.CloseCursor(false);  // closing twice does nothing
  EXPECT_EQ(Table->GetUseCount(), 1);

  // The last use is given back here, so the table leaves the list and the Table pointer must not
  // be read from now on.
  Second.CloseCursor(false);
  EXPECT_TRUE(Database->Tables.empty());
  // A closed cursor opens again.
  First.OpenCursor();
  EXPECT_TRUE(First.GetIsOpen());
  // The lookup ignores case, and finding the field shows that the layout, emptied by the close,
  // was copied again.
  EXPECT_EQ(First.GetFieldDefinitionByName("name")->FieldNo, fName);
}

TEST_F(CursorTest, AFailedOpenLeavesTheCursorClosedWithTheTablesError) {
  MakeItems();
  TDataCursor& Missing = NewCursor("Nowhere");
  const auto NotThere = ErrorOf([&] { Missing.OpenCursor(); });
  ASSERT_TRUE(NotThere);
  EXPECT_EQ(NotThere->ErrorCode, VORLEX_OSENOENT);
  EXPECT_FALSE(Missing.GetIsOpen());
  EXPECT_EQ(Missing.GetTable(), nullptr);

  struct TCase {
    const char* Name;
    bool FirstExclusive, SecondExclusive;
  };
  // One exclusive side is enough for a refusal, whichever cursor opens first. Two shared cursors,
  // the remaining mix, are covered by the use count test.
  for (const TCase& Case :
       {TCase{"exclusive, then shared", true, false}, TCase{"shared, then exclusive", false, true},
        TCase{"exclusive twice", true, true}}) {
    SCOPED_TRACE(Case.Name);
    TDataCursor& First = OpenItems(Case.FirstExclusive);
    TDataCursor& Second = NewCursor();
    Second.Flags().Exclusive = Case.SecondExclusive;
    const auto Refused = ErrorOf([&] { Second.OpenCursor(); });
    ASSERT_TRUE(Refused);
    EXPECT_EQ(Refused->ErrorCode, VORLEX_OSEACCES);
    EXPECT_EQ(Refused->ErrorTableName, "Items");
    EXPECT_FALSE(Second.GetIsOpen());
    // A refused open must not keep a use of the table. With the count still at 1, closing First
    // empties the list, and the next case starts with no open table.
    EXPECT_EQ(First.GetTable()->GetUseCount(), 1);
    First.CloseCursor(false);
    EXPECT_TRUE(Database->Tables.empty());
  }
}

TEST_F(CursorTest, AnExclusiveCursorIsRefusedByAnotherProcess) {
  MakeItems();
  // The cursor stays open in this process while the other one tries. The other process works on
  // its own TDataDirectory, so the refusal cannot come from this database's use counts.
  OpenItems(true);
  EXPECT_TRUE(AskOtherProcess([](TDataDirectory& Other) {
    TDataCursor Cursor(&Other, false);
    Cursor.SetTableName("Items");
    try {
      Cursor.OpenCursor();
    } catch (const EVORLEXEngineError& E) {
      // Only a bool goes back to the test, so the error code and the closed state are folded into
      // it.
      return E.ErrorCode == VORLEX_OSEACCES && !Cursor.GetIsOpen();
    }
    // Reached only when OpenCursor did not throw, which makes the test fail.
    return false;
  }));
}

TEST_F(CursorTest, AnEncryptedTableOpensOnlyWithItsPassword) {
  MakeItems("Secrets", "Secret");
  // A session of its own: the creating session keeps the password it used.
  TDataSession Other(&Engine->Engine());
  // The same directory through another session: the files are the same, but the known passwords
  // and the Tables list are separate.
  TDataDirectory OtherDatabase(&Other, "Other", Path());
  // Locals are destroyed in reverse order, so the cursor goes before its database and the database
  // before its session.
  TDataCursor Cursor(&OtherDatabase, false);
  Cursor.SetTableName("Secrets");
  const auto NoPassword = ErrorOf([&] { Cursor.OpenCursor(); });
  ASSERT_TRUE(NoPassword);
  EXPECT_EQ(NoPassword->ErrorCode, VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(NoPassword->ErrorTableName, "Secrets");
  EXPECT_FALSE(Cursor.GetIsOpen());

  // Passwords are case-sensitive. The wrong one gives the same error code as none at all, and the
  // failed open leaves no table in the list.
  OtherDatabase.AddPassword("secret");
  const auto WrongPassword = ErrorOf([&] { Cursor.OpenCursor(); });
  ASSERT_TRUE(WrongPassword);
  EXPECT_EQ(WrongPassword->ErrorCode, VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_TRUE(OtherDatabase.Tables.empty());

  // The wrong password added earlier does not get in the way of the right one, and the cursor then
  // reports the one that fitted.
  OtherDatabase.AddPassword("Secret");
  Cursor.OpenCursor();
  EXPECT_TRUE(Cursor.GetIsOpen());
  EXPECT_TRUE(Cursor.Records().GetEncrypted());
  EXPECT_EQ(Cursor.Records().GetPassword(), "Secret");
  Cursor.CloseCursor(false);
}

TEST_F(CursorTest, AReadOnlyDatabaseMakesEveryCursorReadOnly) {
  MakeItems();
  Database->ReadOnly = true;
  TDataCursor& Cursor = OpenItems();
  EXPECT_TRUE(Cursor.Flags().ReadOnly);
  // The two flags are separate: ReadOnly follows the database setting, while FilesReadOnly stays
  // false because the restriction does not come from the files.
  EXPECT_FALSE(Cursor.Flags().FilesReadOnly);
}

TEST_F(CursorTest, TableNamesAreStrippedCutAndFrozenWhileOpen) {
  MakeItems();
  TDataCursor& Cursor = NewCursor();
  // Both the directory and the extension fall away, which leaves Items.
  Cursor.SetTableName(Path() + "Items.dat");
  EXPECT_EQ(Cursor.GetTableName(), "Items");
  // Names are limited to 60 characters, so 10 of these 70 are cut off without an error.
  Cursor.SetTableName(std::string(70, 'x'));
  EXPECT_EQ(Cursor.GetTableName(), std::string(60, 'x'));
  Cursor.SetTableName("Items");
  Cursor.OpenCursor();

  const auto Refused = ErrorOf([&] { Cursor.SetTableName("Other"); });
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->ErrorCode, VORLEX_TABLEOPEN);
  EXPECT_EQ(Refused->ErrorTableName, "Items");
  EXPECT_EQ(Refused->ErrorDatabaseName, Database->GetProperDataDirectoryName());
  EXPECT_EQ(Cursor.GetTableName(), "Items");

  // A stand-in table reports the user's table name in its errors.
  Cursor.SetErrorTableName("/some/where/Orders.dat");
  // The error name is stripped like a table name. It changes only what is reported: the open table
  // is still Items, yet the next refusal names Orders.
  EXPECT_EQ(Cursor.GetProperTableName(), "Orders");
  EXPECT_EQ(ErrorOf([&] { Cursor.SetTableName("Other"); })->ErrorTableName, "Orders");
}

TEST_F(CursorTest, OnlySharedCursorsNoticeChangedUpdateStamps) {
  MakeItems();
  TDataCursor& Shared = OpenItems();
  EXPECT_FALSE(Shared.PerformChangeDetection());
  // Moves the cursor's own copy of a stamp away from the table's value, so that the two differ as
  // they would after a change by someone else.
  const auto Shift = [](TDataCursor& Cursor, TStampKind Kind, std::int32_t By) {
    Cursor.Stamps().Set(Kind, Cursor.Stamps().Get(Kind) + By);
  };
  // Each kind is shifted alone, so a comparison that left one of them out would fail here. Taking
  // the stamps over levels the copies again before the next kind.
  for (const TStampKind Kind : {TStampKind::Data, TStampKind::Index, TStampKind::Blob}) {
    Shift(Shared, Kind, 1);
    EXPECT_TRUE(Shared.PerformChangeDetection());
    Shared.CheckForCursorChanges();  // takes the stamps over
    EXPECT_FALSE(Shared.PerformChangeDetection());
  }
  // The flag turns off the reaction and not the comparison: CheckForCursorChanges leaves the
  // shifted stamp alone, so PerformChangeDetection still answers true.
  Shared.Flags().ChangeDetectionOff = true;
  Shift(Shared, TStampKind::Data, 1);
  Shared.CheckForCursorChanges();
  EXPECT_TRUE(Shared.PerformChangeDetection());
  // Without this close the exclusive open that follows would be refused.
  Shared.CloseCursor(false);

  TDataCursor& Exclusive = OpenItems(true);
  Shift(Exclusive, TStampKind::Data, 5);
  Shift(Exclusive, TStampKind::Blob, -1);
  EXPECT_FALSE(Exclusive.PerformChangeDetection());
}

TEST_F(CursorTest, RefreshTakesInAnotherProcessesChanges) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  // Kept to show that the other process's change stays unnoticed by this cursor until Refresh.
  const std::int32_t Seen = Cursor.Stamps().Get(TStampKind::Data);
  ASSERT_TRUE(AskOtherProcess([](TDataDirectory& Other) {
    TDataTable* Table = OpenForCursor(Other, "Items");
    // The header is stamped under the write lock and flushed before the lock is released, so the
    // new stamp is in the file when this process refreshes. No record changes, hence the forced
    // header.
    Table->WriteLockTable();
    Table->UpdateHeaderStamps(true, false, false);
    Table->FlushBuffers({.ForceDataHeader = true});
    Table->WriteUnlockTable();
    CloseForCursor(Other, Table);
    return true;
  }));
  EXPECT_EQ(Cursor.Stamps().Get(TStampKind::Data), Seen);
  Cursor.Refresh();
  EXPECT_NE(Cursor.Stamps().Get(TStampKind::Data), Seen);
  EXPECT_EQ(Cursor.Stamps().Get(TStampKind::Data), Cursor.GetTable()->GetLastDataUpdateStamp());
  EXPECT_FALSE(Cursor.PerformChangeDetection());
}

// Keeps what the last callback was given and how many calls there were; an unchanged Count proves
// that an unset slot or a closed cursor called nothing.
struct TCalls {
  std::intptr_t Last = 0;
  std::string Text;
  int Count = 0;
};

TEST_F(CursorTest, CallbackSlotsFireWithTheirUserDataUntilClose) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  // Being static, it can be used by the lambdas without a capture. It also outlives one run of the
  // test, hence the reset that follows.
  static TCalls Calls;
  Calls = {};
  Cursor.SetLogCallback(1, [](std::intptr_t User, const std::string& Text) {
    // The braces are evaluated before the assignment, so Calls.Count + 1 still reads the old
    // count.
    Calls = {User, Text, Calls.Count + 1};
    return true;
  });
  Cursor.SetDataLostCallback(2, [](std::intptr_t User, std::uint8_t, const std::string& Context,
                                   bool& Continue, bool& StopAsking) {
    Calls = {User, Context, Calls.Count + 1};
    Continue = false;
    StopAsking = true;
    return true;
  });
  Cursor.DoLog("line");
  EXPECT_EQ(Calls.Last, 1);
  EXPECT_EQ(Calls.Text, "line");
  // The starting values are the opposite of what the callback sets, so both checks fail if its
  // answers are not carried back through the references.
  bool Continue = true, StopAsking = false;
  Cursor.DoDataLost(1, "lost", Continue, StopAsking);
  EXPECT_EQ(Calls.Last, 2);
  EXPECT_FALSE(Continue);
  EXPECT_TRUE(StopAsking);

  // A reconnect re-targets only the slots that are set.
  Cursor.CheckCallbacks(9);
  EXPECT_EQ(Cursor.Callbacks().Log().UserData, 9);
  EXPECT_EQ(Cursor.Callbacks().DataLost().UserData, 9);
  EXPECT_EQ(Cursor.Callbacks().Progress().UserData, 0);
  Cursor.DoProgress(50);  // unset: nothing happens
  EXPECT_EQ(Calls.Count, 2);

  Cursor.CloseCursor(false);
  // Set back to the opposite of the callback's answers, so a slot that still fired after the close
  // would show here as well as in the count.
  Continue = true;
  StopAsking = false;
  Cursor.DoLog("after");
  Cursor.DoDataLost(1, "lost", Continue, StopAsking);
  EXPECT_EQ(Calls.Count, 2);
  EXPECT_TRUE(Continue);
  EXPECT_FALSE(StopAsking);
}

TEST_F(CursorTest, AClosedCursorReadsTheTablePropertiesFromItsFiles) {
  MakeItems();
  TDataCursor& Cursor = NewCursor();
  EXPECT_EQ(Cursor.Records().GetDescription(), "Items table");
  EXPECT_EQ(Cursor.Records().GetIndexPageSize(), 1024);
  // The usable part is smaller than the page or block: 1024 - 13 gives 1011 bytes for an index
  // page, and further down 512 - 18 gives 494 for a blob block.
  EXPECT_EQ(Cursor.Records().GetIndexPageBufferSize(), 1024 - 13);
  EXPECT_EQ(Cursor.Records().GetBlobBlockSize(), 512);
  EXPECT_EQ(Cursor.Records().GetUserMajorVersion(), 1);
  EXPECT_FALSE(Cursor.Records().GetEncrypted());
  // Reading the properties must not leave a table open behind a cursor that was never opened.
  EXPECT_TRUE(Database->Tables.empty());
  Cursor.OpenCursor();
  EXPECT_EQ(Cursor.Records().GetDescription(), "Items table");
  EXPECT_EQ(Cursor.Records().GetBlobBlockBufferSize(), 512 - 18);
}

}  // namespace
}  // namespace vorlex::testing
