// The tables a database keeps: sharing by use counts, exclusive access,
// KeepTablesOpen, the sorted registry, and creating, renaming and deleting
// tables through it.
#include <filesystem>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex::testing {
namespace {

// Puts a database's table list through opens, closes, creations, renames and deletions, and checks
// the list, the counts on the table objects and the files on disk. MakeTable prepares a table,
// OpenForCursor takes a use of it and CloseForCursor gives that use back, so the two must be
// paired. A table leaves the list with its last use, unless KeepTablesOpen holds a shared one.
// RegisteredNames returns names in list order, so comparing its result checks the sorting as well
// as the members.
std::vector<std::string> RegisteredNames(const TDataDirectory& Database) {
  std::vector<std::string> Names;
  for (const TDataTable* Table : Database.Tables) Names.push_back(Table->GetTableName());
  return Names;
}

TEST_F(DatabaseTest, CursorsOnOneTableShareOneObject) {
  MakeTable("people");
  auto Database = OpenDatabase();
  TDataTable* First = OpenForCursor(*Database, "people");
  TDataTable* Second = OpenForCursor(*Database, "PEOPLE");
  ASSERT_EQ(First, Second);
  EXPECT_EQ(First->GetUseCount(), 2);
  EXPECT_EQ(First->GetClientUseCount(), 2);
  // An exclusive open is refused even to the database that already holds the table, because
  // cursors are using it.
  EXPECT_EQ(ErrorCodeOf([&] { OpenForCursor(*Database, "people", true); }), VORLEX_OSEACCES);
  // The refused open must not leave a use behind, or the table would stay listed after both
  // cursors close.
  EXPECT_EQ(First->GetUseCount(), 2);

  CloseForCursor(*Database, First);
  EXPECT_EQ(Database->Tables.size(), 1u);
  // Second is the same pointer as First, and stays valid after the first close because one use is
  // left.
  EXPECT_EQ(Second->GetUseCount(), 1);
  CloseForCursor(*Database, Second);
  EXPECT_TRUE(Database->Tables.empty());
}

TEST_F(DatabaseTest, AnExclusiveTableRefusesEveryOtherOpen) {
  MakeTable("people");
  auto Database = OpenDatabase();
  TDataTable* Table = OpenForCursor(*Database, "people", true);
  EXPECT_TRUE(Table->GetExclusive());
  // The refusal works in this direction too: a shared open cannot join an exclusive one, even
  // within one database object.
  EXPECT_EQ(ErrorCodeOf([&] { OpenForCursor(*Database, "people"); }), VORLEX_OSEACCES);
  CloseForCursor(*Database, Table);
  // Closed exclusively, the table is gone from the registry even with
  // KeepTablesOpen, and can be opened shared again.
  Database->KeepTablesOpen = true;
  CloseForCursor(*Database, OpenForCursor(*Database, "people", true));
  EXPECT_TRUE(Database->Tables.empty());
  TDataTable* Shared = OpenForCursor(*Database, "people");
  EXPECT_FALSE(Shared->GetExclusive());
  CloseForCursor(*Database, Shared);
}

TEST_F(DatabaseTest, KeepTablesOpenHoldsAClosedTableOpen) {
  MakeTable("people");
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  TDataTable* Table = OpenForCursor(*Database, "people");
  CloseForCursor(*Database, Table);
  ASSERT_EQ(Database->Tables.size(), 1u);
  // The same object stays in the list with no uses, so the pointer remains valid after the close.
  EXPECT_EQ(Database->Tables[0], Table);
  EXPECT_TRUE(Table->GetIsOpen());
  EXPECT_EQ(Table->GetUseCount(), 0);
  EXPECT_EQ(Table->GetClientUseCount(), 0);
  // The kept object is reused by the next cursor.
  EXPECT_EQ(OpenForCursor(*Database, "people"), Table);
  // The count goes from 0 to 1, so the time spent idle in the list was not counted as a use.
  EXPECT_EQ(Table->GetUseCount(), 1);
  CloseForCursor(*Database, Table);
}

// Only other users refuse an exclusive open: a table this database keeps
// open for KeepTablesOpen alone is closed and opened anew exclusively.
TEST_F(DatabaseTest, AnExclusiveOpenTakesOverATableOnlyKeptOpen) {
  MakeTable("people");
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  TDataTable* Shared = OpenForCursor(*Database, "people");
  // A cursor still holds one use here, so KeepTablesOpen makes no difference and the open is
  // refused.
  EXPECT_EQ(ErrorCodeOf([&] { OpenForCursor(*Database, "people", true); }), VORLEX_OSEACCES);
  CloseForCursor(*Database, Shared);
  // With the cursor gone the table has no uses but is still open, which is the state the exclusive
  // open below must take over.
  ASSERT_TRUE(Shared->GetIsOpen());

  // Own is not compared with Shared: the test does not settle whether the old object is reused, so
  // Shared should not be used from here on.
  TDataTable* Own = OpenForCursor(*Database, "people", true);
  EXPECT_TRUE(Own->GetExclusive());
  EXPECT_EQ(Own->GetUseCount(), 1);
  EXPECT_EQ(ErrorCodeOf([&] { OpenForCursor(*Database, "people"); }), VORLEX_OSEACCES);
  CloseForCursor(*Database, Own);
  // KeepTablesOpen is still set, but a table closed from exclusive use is not kept.
  EXPECT_TRUE(Database->Tables.empty());
}

TEST_F(DatabaseTest, ResultSetUsesDoNotCountAsClientUses) {
  MakeTable("people");
  auto Database = OpenDatabase();
  // IsResultSet and IsSourceTable: a live result counts; a result set alone
  // or a source table alone does not.
  TDataTable* Table =
      Database->OpenDataTable("people", "", {.IsResultSet = true, .IsSourceTable = true});
  // The client count moves only when the two flags agree. The three opens here bring the uses to
  // 1, 2 and 3, while the client count stays at 1.
  EXPECT_EQ(Table->GetClientUseCount(), 1);
  Database->OpenDataTable("people", "", {.IsResultSet = true});
  Database->OpenDataTable("people", "", {.IsSourceTable = true});
  EXPECT_EQ(Table->GetUseCount(), 3);
  EXPECT_EQ(Table->GetClientUseCount(), 1);
  // A close must pass the flags its open was given, since they decide which counts go down. This
  // one takes the uses from 3 to 2 and leaves the client count at 1.
  Database->CloseDataTable(Table, {.IsResultSet = true});
  EXPECT_EQ(Table->GetClientUseCount(), 1);
  Database->CloseDataTable(Table, {.IsSourceTable = true});
  // Both flags are set as in the first open, so this close takes the last use and the client use
  // together, and the table leaves the list.
  Database->CloseDataTable(Table, {.IsResultSet = true, .IsSourceTable = true});
  EXPECT_TRUE(Database->Tables.empty());
}

TEST_F(DatabaseTest, UncountedOpensNeitherCountNorHoldTheTable) {
  MakeTable("people");
  auto Database = OpenDatabase();
  // The table is opened and listed with no use taken, so no count protects the pointer: it is good
  // only until the table is closed.
  TDataTable* Table = Database->OpenDataTable("people", "", {.Uncounted = true});
  EXPECT_TRUE(Table->GetIsOpen());
  EXPECT_EQ(Table->GetUseCount(), 0);
  EXPECT_EQ(Table->GetClientUseCount(), 0);
  // A registered table is handed out as it is.
  EXPECT_EQ(Database->OpenDataTable("people", "", {.Uncounted = true}), Table);
  EXPECT_EQ(Table->GetUseCount(), 0);
  // Two uncounted opens are ended by one uncounted close, as there is no count to bring down.
  Database->CloseDataTable(Table, {.Uncounted = true});
  EXPECT_TRUE(Database->Tables.empty());
}

TEST_F(DatabaseTest, AFailedOpenLeavesNothingRegistered) {
  auto Database = OpenDatabase();
  EXPECT_EQ(ErrorCodeOf([&] { OpenForCursor(*Database, "missing"); }), VORLEX_OSENOENT);
  // An entry left by the failed open would be found by the next lookup of that name, although no
  // table is open behind it.
  EXPECT_TRUE(Database->Tables.empty());
}

TEST_F(DatabaseTest, ClosingATableOfAnotherDatabaseRaises11010) {
  MakeTable("people");
  auto Database = OpenDatabase();
  // Both databases work in the same folder, so the close below can only be refused by which
  // object's list holds the table, not by its path.
  TDataDirectory Other(Session.get(), "Other", Path());
  TDataTable* Table = OpenForCursor(Other, "people");
  EXPECT_EQ(ErrorCodeOf([&] { CloseForCursor(*Database, Table); }), VORLEX_OSENOENT);
  // The use still belongs to Other, which has to give it back itself.
  CloseForCursor(Other, Table);
}

TEST_F(DatabaseTest, TablesStaySortedAndAreFoundIgnoringCase) {
  // The names are opened out of order, and one has a capital: comparing by bytes would put
  // "Charlie" before "alpha".
  for (const char* Name : {"delta", "alpha", "Charlie", "bravo"}) MakeTable(Name);
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  for (const char* Name : {"delta", "alpha", "Charlie", "bravo"}) {
    CloseForCursor(*Database, OpenForCursor(*Database, Name));
  }
  EXPECT_EQ(RegisteredNames(*Database),
            (std::vector<std::string>{"alpha", "bravo", "Charlie", "delta"}));

  // When a name is not found, Index is the place where it would be inserted: "beta" falls between
  // "alpha" at 0 and "bravo" at 1, giving 1. For "zulu" it is 4, the size of the list, so Index
  // may be used to read an entry only after a true result.
  const struct {
    const char* Name;
    bool Found;
    int Index;
  } Cases[] = {{"ALPHA", true, 0}, {" charlie ", true, 2}, {"delta", true, 3},
               {"aaa", false, 0},  {"beta", false, 1},     {"zulu", false, 4}};
  for (const auto& Case : Cases) {
    // No case expects -1, so an Index left unset would fail the check.
    int Index = -1;
    EXPECT_EQ(Database->FindDataTable(Case.Name, Index), Case.Found) << Case.Name;
    EXPECT_EQ(Index, Case.Index) << Case.Name;
  }
}

TEST_F(DatabaseTest, CreateDataTableLeavesTheNewTableOpenExclusively) {
  auto Database = OpenDatabase();
  TDataTable* Table = CreateTestTable(*Database, "people");
  EXPECT_TRUE(Table->GetIsOpen());
  EXPECT_TRUE(Table->GetExclusive());
  // Creating counts as one use, so the caller must close the new table like any opened one.
  EXPECT_EQ(Table->GetUseCount(), 1);
  EXPECT_EQ(Database->Tables, std::vector<TDataTable*>{Table});
  // Creating it again while it is in use is refused.
  EXPECT_EQ(ErrorCodeOf([&] { CreateTestTable(*Database, "PEOPLE"); }), VORLEX_OSEACCES);
  // The last use of an exclusive table ends here, so it leaves the list while its files remain on
  // disk.
  CloseForCursor(*Database, Table);
  EXPECT_TRUE(Database->Tables.empty());
  EXPECT_TRUE(std::filesystem::exists(Directory / "people.dat"));
  EXPECT_TRUE(std::filesystem::exists(Directory / "people.idx"));
}

TEST_F(DatabaseTest, CreatingOverAKeptOpenTableReleasesItFirst) {
  MakeTable("people");
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  TDataTable* Kept = OpenForCursor(*Database, "people");
  CloseForCursor(*Database, Kept);
  ASSERT_TRUE(Kept->GetIsOpen());
  TDataTable* Created = CreateTestTable(*Database, "people");
  // The kept object is closed and used again for the new table, so the list holds one entry and
  // not two of the same name.
  EXPECT_EQ(Created, Kept);
  EXPECT_EQ(Database->Tables.size(), 1u);
  CloseForCursor(*Database, Created);
}

TEST_F(DatabaseTest, RenameAndDeleteCloseATableKeptOpen) {
  MakeTable("people");
  MakeTable("zebra");
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  CloseForCursor(*Database, OpenForCursor(*Database, "people"));
  CloseForCursor(*Database, OpenForCursor(*Database, "zebra"));

  // A null target keeps the table in this database. "people" sorted before "zebra" but "zz" sorts
  // after it, so the entry has to move, or lookups in the sorted list would miss it.
  Database->RenameDataTable("people", nullptr, "zz", false);
  EXPECT_FALSE(std::filesystem::exists(Directory / "people.dat"));
  EXPECT_TRUE(std::filesystem::exists(Directory / "zz.dat"));
  EXPECT_TRUE(std::filesystem::exists(Directory / "zz.idx"));
  // KeepTablesOpen is back, and the renamed object moved to its new place.
  EXPECT_TRUE(Database->KeepTablesOpen);
  EXPECT_EQ(RegisteredNames(*Database), (std::vector<std::string>{"zebra", "zz"}));
  TDataTable* Renamed = OpenForCursor(*Database, "zz");
  // A count of 1 shows that the rename left no use of its own on the object.
  EXPECT_EQ(Renamed->GetUseCount(), 1);
  CloseForCursor(*Database, Renamed);

  Database->DeleteDataTable("zebra");
  EXPECT_FALSE(std::filesystem::exists(Directory / "zebra.dat"));
  EXPECT_FALSE(std::filesystem::exists(Directory / "zebra.idx"));
  // The idle "zebra" is closed and dropped from the list along with its files, while "zz" stays.
  EXPECT_EQ(RegisteredNames(*Database), (std::vector<std::string>{"zz"}));
}

TEST_F(DatabaseTest, RenameAndDeleteRefuseATableInUse) {
  MakeTable("people");
  auto Database = OpenDatabase();
  TDataTable* Table = OpenForCursor(*Database, "people");
  EXPECT_EQ(ErrorCodeOf([&] { Database->RenameDataTable("people", nullptr, "folk", false); }),
            VORLEX_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { Database->DeleteDataTable("people"); }), VORLEX_OSEACCES);
  // The refusal comes before any file is touched, so the open cursor keeps its table.
  EXPECT_TRUE(std::filesystem::exists(Directory / "people.dat"));
  CloseForCursor(*Database, Table);
}

TEST_F(DatabaseTest, RenamingOverARegisteredTableRefusesOneInUseAndLetsGoAnIdleOne) {
  MakeTable("people");
  MakeTable("folk");
  TempDir OtherDirectory;
  TDataDirectory Target(Session.get(), "Target", OtherDirectory.Path() + "/");
  // CreateTestTable leaves its table open exclusively; without this close the later opens in
  // Target would be refused.
  Target.CloseDataTable(CreateTestTable(Target, "folk"));
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;

  // A cursor on the target table (here or in the target database) keeps
  // its files.
  for (TDataDirectory* Where : {Database.get(), &Target}) {
    TDataTable* Folk = OpenForCursor(*Where, "folk");
    // The new name is matched without regard to case, so "FOLK" meets the open "folk". Passing the
    // database itself as the target is checked in the first round, another database in the second.
    EXPECT_EQ(ErrorCodeOf([&] { Database->RenameDataTable("people", Where, "FOLK", false); }),
              VORLEX_OSEACCES);
    // The source must still be there: the target is checked before the source files are moved.
    EXPECT_TRUE(std::filesystem::exists(Directory / "people.dat"));
    EXPECT_EQ(Folk->GetUseCount(), 1);
    CloseForCursor(*Where, Folk);
  }

  // "folk" is now kept open but idle: the rename replaces it, and the name
  // stays registered once, for the renamed table.
  CloseForCursor(*Database, OpenForCursor(*Database, "people"));
  ASSERT_EQ(RegisteredNames(*Database), (std::vector<std::string>{"folk", "people"}));
  // The extension is cut from the new name, so "folk.dat" means the table "folk". The list goes
  // from "folk" and "people" to "folk" alone.
  Database->RenameDataTable("people", nullptr, "folk.dat", false);
  EXPECT_EQ(RegisteredNames(*Database), (std::vector<std::string>{"folk"}));
  EXPECT_FALSE(std::filesystem::exists(Directory / "people.dat"));
  TDataTable* Renamed = OpenForCursor(*Database, "folk");
  EXPECT_EQ(Renamed->GetUseCount(), 1);
  CloseForCursor(*Database, Renamed);

  // A new name that differs only in case names the same files: the table
  // and its one object stay, registered or not, in this or another object
  // of the same directory.
  auto Again = OpenDatabase("Again");
  for (TDataDirectory* Where : {Database.get(), Again.get()}) {
    // Source and target are the same files here, so replacing the target as in the rename above
    // would destroy the table being renamed.
    Database->RenameDataTable("folk", Where, "Folk", false);
    EXPECT_EQ(Database->Tables.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Directory / "folk.dat"));
  }
  // Clearing the setting does not by itself close what is already kept; CloseUnusedDataTables then
  // lets the idle table go, so the next rename finds nothing registered.
  Database->KeepTablesOpen = false;
  Database->CloseUnusedDataTables();
  ASSERT_TRUE(Database->Tables.empty());
  Database->RenameDataTable("FOLK", nullptr, "folk", false);
  // Opening the table proves that it outlived the renames to its own name.
  CloseForCursor(*Database, OpenForCursor(*Database, "folk"));
}

TEST_F(DatabaseTest, UnregisteredTablesAreRenamedAndDeletedThroughTheirFiles) {
  MakeTable("people");
  auto Database = OpenDatabase();
  Database->RenameDataTable("people", nullptr, "folk", false);
  // The rename works on the files directly and adds no entry for either name.
  EXPECT_TRUE(Database->Tables.empty());
  EXPECT_TRUE(std::filesystem::exists(Directory / "folk.dat"));
  // The index file must move with the data file, or the renamed table would lose its indexes and
  // the old name would leave one behind.
  EXPECT_FALSE(std::filesystem::exists(Directory / "people.idx"));
  Database->DeleteDataTable("folk");
  EXPECT_FALSE(std::filesystem::exists(Directory / "folk.dat"));
  EXPECT_FALSE(std::filesystem::exists(Directory / "folk.idx"));
}

TEST_F(DatabaseTest, RenamingIntoAnotherDatabaseReleasesTheKeptObject) {
  MakeTable("people");
  TempDir OtherDirectory;
  TDataDirectory Target(Session.get(), "Target", OtherDirectory.Path() + "/");
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  CloseForCursor(*Database, OpenForCursor(*Database, "people"));
  Database->RenameDataTable("people", &Target, "people", false);
  // The object belonged to this database's list, so it is let go here even though KeepTablesOpen
  // is set; the files now belong to the other folder.
  EXPECT_TRUE(Database->Tables.empty());
  EXPECT_TRUE(std::filesystem::exists(OtherDirectory / "people.dat"));
  EXPECT_FALSE(std::filesystem::exists(Directory / "people.dat"));
}

TEST_F(DatabaseTest, TableNamesThatLeaveTheDirectoryAreRefused) {
  MakeTable("people");
  auto Database = OpenDatabase();
  // A separator of either kind is refused even where the path would stay below the folder, as in
  // "sub/people". Empty and blank names are refused as well.
  for (const std::string Name : {"../people", "sub/people", "sub\\people", "..", "", "  "}) {
    EXPECT_EQ(ErrorCodeOf([&] { CreateTestTable(*Database, Name); }), VORLEX_OSEACCES) << Name;
    EXPECT_EQ(ErrorCodeOf([&] { OpenForCursor(*Database, Name); }), VORLEX_OSEACCES) << Name;
    EXPECT_EQ(ErrorCodeOf([&] { Database->DeleteDataTable(Name); }), VORLEX_OSEACCES) << Name;
    // The source is a real table, so the error can only come from the new name.
    EXPECT_EQ(ErrorCodeOf([&] { Database->RenameDataTable("people", nullptr, Name, false); }),
              VORLEX_OSEACCES)
        << Name;
    // The existence check answers false for such names instead of raising an error like the calls
    // above.
    EXPECT_FALSE(Database->DataTableExists(Name, false, false)) << Name;
  }
  EXPECT_FALSE(std::filesystem::exists(Directory / "../people.dat"));
  EXPECT_TRUE(std::filesystem::exists(Directory / "people.dat"));
  EXPECT_TRUE(Database->Tables.empty());
}

}  // namespace
}  // namespace vorlex::testing
