// The database object itself: its name and path, the in-memory database,
// table listing and existence, temporary table names, progress texts and the
// lists of cursors and statements.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(DatabaseTest, ConstructionOpensTheLockFileAndCutsLongNames) {
  const std::string Long(70, 'n');
  auto Database = OpenDatabase(Long);
  EXPECT_EQ(Database->DataDirectoryName, std::string(60, 'n'));
  EXPECT_EQ(Database->DataDirectoryPath, Path());
  EXPECT_FALSE(Database->ReadOnly);
  EXPECT_FALSE(Database->GetInMemory());
  ASSERT_NE(Database->Locks, nullptr);
  EXPECT_FALSE(ReadText(LockFileName()).empty());
  // Messages name a local database by its directory.
  EXPECT_EQ(Database->GetProperDataDirectoryName(), Directory.Path());
  EXPECT_TRUE(TSafeObject::IsObject(Database.get()));
}

TEST_F(DatabaseTest, MemoryInAnyCaseIsTheInMemoryDatabase) {
  const struct {
    const char* Name;
    bool InMemory;
  } Cases[] = {
      {"Memory", true}, {"MEMORY", true}, {"memory", true}, {"Memories", false}, {"Main", false}};
  for (const auto& Case : Cases) {
    TDataDirectory Database(Session.get(), Case.Name, Case.InMemory ? "" : Path());
    EXPECT_EQ(Database.GetInMemory(), Case.InMemory) << Case.Name;
  }
}

// A database is local or remote as its session was when it was made: a
// local one owns a lock file, a remote one a server handle. The session's
// change detection setting, by contrast, is followed as it changes.
TEST_F(DatabaseTest, RemoteOrLocalIsFixedWhenTheDatabaseIsMade) {
  auto Local = OpenDatabase();
  Session->SetIsRemote(true);
  TDataDirectory Remote(Session.get(), "Sales", "");
  Session->SetIsRemote(false);
  EXPECT_FALSE(Local->GetIsRemote());
  EXPECT_EQ(Remote.Locks, nullptr);
  EXPECT_TRUE(Remote.GetIsRemote());

  Session->SetIsRemote(true);
  EXPECT_FALSE(Local->GetIsRemote());
  // Its tables still take the local road, to its own files.
  TDataTable* Table = CreateTestTable(*Local, "people");
  EXPECT_FALSE(Table->GetIsRemote());
  Local->CloseDataTable(Table);
  EXPECT_TRUE(Local->DataTableExists("people", false, false));
  Session->SetIsRemote(false);

  for (const bool Strict : {true, false}) {
    Session->SetStrictChangeDetection(Strict);
    EXPECT_EQ(Local->GetStrictChangeDetection(), Strict);
  }
}

TEST_F(DatabaseTest, UnusableLockFileMakesTheDatabaseReadOnly) {
  OSFailureInjection::Scope Disarm;
  OSFailureInjection::Arm("OSFileCreate", 1, EACCES, OSFailureInjection::Always);
  OSFailureInjection::Arm("OSFileOpen", 1, EACCES, OSFailureInjection::Always);
  auto Database = OpenDatabase();
  OSFailureInjection::DisarmAll();
  ASSERT_TRUE(Database->ReadOnly);

  EXPECT_EQ(ErrorCodeOf([&] { CreateTestTable(*Database, "people"); }), VORLEX_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { Database->DeleteDataTable("people"); }), VORLEX_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { Database->RenameDataTable("people", nullptr, "folk", false); }),
            VORLEX_OSEACCES);
  // Transaction calls are ignored without an error.
  Database->StartTransaction(false);
  EXPECT_FALSE(Database->InTransaction);
}

TEST_F(DatabaseTest, ListTableNamesGivesTheDataFilesWithoutExtension) {
  WriteText(Directory / "orders.dat", "x");
  WriteText(Directory / "people.dat", "x");
  WriteText(Directory / "people.idx", "x");
  WriteText(Directory / "notes.txt", "x");
  auto Database = OpenDatabase();
  std::vector<std::string> Names{"stale"};
  Database->ListTableNames(Names, false);
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"orders", "people"}));
}

TEST_F(DatabaseTest, InMemoryDatabaseListsAndFindsItsMemoryTables) {
  TDataDirectory Database(Session.get(), "Memory", "");
  EXPECT_TRUE(Database.GetInMemory());
  Database.CloseDataTable(CreateTestTable(Database, "scratch"));
  std::vector<std::string> Names;
  Database.ListTableNames(Names, false);
  EXPECT_EQ(Names, (std::vector<std::string>{"scratch"}));
  EXPECT_TRUE(Database.DataTableExists("scratch", false, false));
  // Nothing of it reached the disk directory.
  EXPECT_FALSE(std::filesystem::exists(Directory / "scratch.dat"));
}

TEST_F(DatabaseTest, DataTableExistsLooksAtTheRegistryThenTheDirectory) {
  WriteText(Directory / "ondisk.dat", "x");
  auto Database = OpenDatabase();
  Database->KeepTablesOpen = true;
  MakeTable("kept");
  CloseForCursor(*Database, OpenForCursor(*Database, "kept"));
  ASSERT_EQ(Database->Tables.size(), 1u);

  const struct {
    const char* Name;
    bool RegisteredOnly;
    bool Exists;
  } Cases[] = {
      {"ondisk", false, true},     {"ondisk.dat", false, true}, {"ondisk", true, false},
      {"KEPT", true, true},        {"kept.dat", true, true},    {"missing", false, false},
      {"  ondisk  ", false, true},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Database->DataTableExists(Case.Name, Case.RegisteredOnly, false), Case.Exists)
        << Case.Name << " registered only " << Case.RegisteredOnly;
  }
}

TEST_F(DatabaseTest, TemporaryTableNameSkipsNamesInUse) {
  const std::string Prefix = ThreadPrefix();
  // Files of an earlier run, and a registered table that has no file.
  WriteText(Directory / (Prefix + "0.dat"), "x");
  WriteText(Directory / (Prefix + "1.dat"), "x");
  auto Database = OpenDatabase();
  EXPECT_EQ(Database->GetTempDataTableName(), Prefix + "2.dat");

  Database->KeepTablesOpen = true;
  MakeTable(Prefix + "2");
  CloseForCursor(*Database, OpenForCursor(*Database, Prefix + "2"));
  EXPECT_EQ(Database->GetTempDataTableName(), Prefix + "3.dat");
}

// A name at which any file of a table could stand (one left behind, a link
// planted where the next temporary table is easy to guess, dangling or
// not) is no free name: the temporary table's files are made where
// nothing stands.
TEST_F(DatabaseTest, TemporaryTableNameSkipsNamesWithAnyFileOrLink) {
  const std::string Prefix = ThreadPrefix();
  WriteText(Directory / "victim.dat", "x");
  std::filesystem::create_symlink(Directory / "victim.dat", Directory / (Prefix + "0.idx"));
  std::filesystem::create_symlink(Directory / "nowhere", Directory / (Prefix + "1.blb"));
  std::filesystem::create_symlink(Directory / "nowhere", Directory / (Prefix + "2.dat"));
  WriteText(Directory / (Prefix + "3.vjn"), "");
  std::filesystem::create_symlink(Directory / "victim.dat", Directory / (Prefix + "4.vsw"));
  auto Database = OpenDatabase();
  EXPECT_EQ(Database->GetTempDataTableName(), Prefix + "5.dat");
}

bool ProgressSeen(std::intptr_t UserData, const std::string& Status, std::uint16_t Percent) {
  reinterpret_cast<std::vector<std::string>*>(UserData)->push_back(Status + " " +
                                                                   std::to_string(Percent));
  return true;
}

TEST_F(DatabaseTest, SteppedProgressNamesTheTableFile) {
  auto Database = OpenDatabase();
  std::vector<std::string> Seen;
  Database->DoSteppedProgress(Path() + "people.dat", 10);  // no function: nothing
  Database->SetSteppedProgressCallback(reinterpret_cast<std::intptr_t>(&Seen), &ProgressSeen);
  Database->DoSteppedProgress(Path() + "people.dat", 10);
  Database->DoSteppedProgress(Path() + "people.IDX", 20);
  Database->DoSteppedProgress("people.blb", 30);
  Database->DoSteppedProgress(Path() + "people.txt", 40);
  Database->DoSteppedProgress(Path() + "people", 50);
  EXPECT_EQ(Seen, (std::vector<std::string>{"people (data) 10", "people (indexes) 20",
                                            "people (BLOBs) 30"}));
}

// A stand-in for a cursor or statement: it leaves its database's list when
// freed and records the user data it is handed.
class TTestMember : public TDatabaseMember {
 public:
  TTestMember(TDataDirectory& ADatabase, bool ACursor, std::vector<std::string>& AFreed,
              std::string AName)
      : Database(ADatabase), Cursor(ACursor), Freed(AFreed), Name(std::move(AName)) {
    if (Cursor) {
      Database.AddDataCursor(this);
    } else {
      Database.AddQueryStatement(this);
    }
  }
  ~TTestMember() override {
    Freed.push_back(Name);
    if (Cursor) {
      Database.RemoveDataCursor(this);
    } else {
      Database.RemoveQueryStatement(this);
    }
  }
  void CheckCallbacks(std::intptr_t AUserData) override { UserData = AUserData; }

  TDataDirectory& Database;
  bool Cursor;
  std::vector<std::string>& Freed;
  std::string Name;
  std::intptr_t UserData = 0;
};

TEST_F(DatabaseTest, CheckCallbacksReachesTheProgressPairAndEveryMember) {
  auto Database = OpenDatabase();
  std::vector<std::string> Freed;
  auto* Cursor = new TTestMember(*Database, true, Freed, "cursor");
  auto* Statement = new TTestMember(*Database, false, Freed, "statement");
  Database->CheckCallbacks(77);
  EXPECT_EQ(Cursor->UserData, 77);
  EXPECT_EQ(Statement->UserData, 77);
  // An unset progress pair keeps its user data.
  EXPECT_EQ(Database->SteppedProgressUserData, 0);
  std::vector<std::string> Seen;
  Database->SetSteppedProgressCallback(1, &ProgressSeen);
  Database->CheckCallbacks(reinterpret_cast<std::intptr_t>(&Seen));
  Database->DoSteppedProgress("t.dat", 100);
  EXPECT_EQ(Seen, (std::vector<std::string>{"t (data) 100"}));
  Database.reset();
  // Statements go first, then cursors; each left its list on the way.
  EXPECT_EQ(Freed, (std::vector<std::string>{"statement", "cursor"}));
}

TEST_F(DatabaseTest, RemovingAMemberThatIsNotListedIsIgnored) {
  auto Database = OpenDatabase();
  std::vector<std::string> Freed;
  {
    TTestMember Cursor(*Database, true, Freed, "a");
    Database->RemoveDataCursor(&Cursor);
    Database->RemoveDataCursor(&Cursor);
    EXPECT_TRUE(Database->Cursors.empty());
  }
  EXPECT_TRUE(Database->Cursors.empty());
}

}  // namespace
}  // namespace vorlex::testing
