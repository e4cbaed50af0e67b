// A table whose files are read-only, or that lies in a read-only folder,
// keeps its files: every call and statement that would replace, remove,
// rename, empty or rewrite them is refused with 11013 naming the table, and
// the folder holds the same files with the same bytes afterwards. Read-only
// is the files' (and the folder's) permission bits, so the tests hold for
// root, who could write them all, as for anyone else. Each case runs on a
// local database and on a database server's over the loopback.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/data_directory.h"
#include "tests/engine/components/table/place_table_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Refusal = "Access denied to table or backup file 'activity'";

// Gives a file or folder the permission bits it had when made, however the
// test ends, so that the temporary folder can go.
class TPermissionsBack {
 public:
  explicit TPermissionsBack(std::vector<std::string> APaths) : Paths(std::move(APaths)) {
    for (const std::string& Path : Paths) Saved.push_back(fs::status(Path).permissions());
  }
  ~TPermissionsBack() {
    for (std::size_t At = 0; At < Paths.size(); ++At) {
      std::error_code Ignored;
      fs::permissions(Paths[At], Saved[At], Ignored);
    }
  }
  TPermissionsBack(const TPermissionsBack&) = delete;
  TPermissionsBack& operator=(const TPermissionsBack&) = delete;

 private:
  std::vector<std::string> Paths;
  std::vector<fs::perms> Saved;
};

class ReadOnlyTableFiles : public PlaceTableTest {
 public:
  void SetUp() override {
    PlaceTableTest::SetUp();
    if (HasFatalFailure()) return;
    // "activity" has a BLOB file besides its data and index files.
    Exec(
        "CREATE TABLE activity (id INTEGER, name VARCHAR(20), qty INTEGER, note MEMO, "
        "PRIMARY KEY (id))");
    Exec("CREATE INDEX ByName ON activity (name)");
    for (int Id = 1; Id <= 30; ++Id)
      Exec("INSERT INTO activity VALUES (" + std::to_string(Id) + ", 'task " +
           std::to_string(Id * 7 % 30) + "', " + std::to_string(Id % 4) + ", 'note " +
           std::to_string(Id) + "')");
    Exec(
        "CREATE TABLE other (id INTEGER, name VARCHAR(20), qty INTEGER, note MEMO, "
        "PRIMARY KEY (id))");
    Exec("INSERT INTO other VALUES (1, 'other', 1, 'other note')");
    Serve({"activity", "other"});
    if (!OnServer()) Database->Open();
    // Made while the table may still be written, for the restore below.
    ASSERT_TRUE(PlaceComponent().Backup(BackupName(), "before", 0, {"activity"}));
  }

  // The database component of the case's database.
  TVORLEXDatabase& PlaceComponent() const { return OnServer() ? *Remote : *Database; }
  // The folder of the case's tables.
  std::string Folder() const { return OnServer() ? Work : Directory.Path(); }
  // A backup file beside the tables (a server takes bare names only).
  std::string BackupName() const {
    return OnServer() ? "activity.bkp" : Directory.Path() + "/activity.bkp";
  }
  std::vector<std::string> TableFiles() const {
    return {Folder() + "/activity.dat", Folder() + "/activity.idx", Folder() + "/activity.blb"};
  }
  // Every file of the folder by name, with its bytes; the lock file by name
  // only, as its table list follows whoever opens a table.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : fs::directory_iterator(Folder())) {
      if (!Entry.is_regular_file()) continue;
      const std::string Name = Entry.path().filename().string();
      Files[Name] = Name == "vorlex.lck" ? std::string() : ReadText(Entry.path().string());
    }
    return Files;
  }
  // The files that came, went or changed between two snapshots, by name.
  static std::vector<std::string> Changes(const std::map<std::string, std::string>& Before,
                                          const std::map<std::string, std::string>& After) {
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : After) {
      const auto Was = Before.find(Name);
      if (Was == Before.end()) {
        Names.push_back("new " + Name);
      } else if (Was->second != Bytes) {
        Names.push_back("changed " + Name);
      }
    }
    for (const auto& [Name, Bytes] : Before)
      if (After.count(Name) == 0) Names.push_back("gone " + Name);
    return Names;
  }
  // Runs every case, each expecting the refusal and the folder as it was.
  void ExpectRefused(const std::vector<std::pair<std::string, std::function<void()>>>& Cases) {
    const auto Before = Snapshot();
    for (const auto& [Name, Action] : Cases) {
      SCOPED_TRACE(Name);
      const auto [Code, Message] = EngineErrorOf(Action);
      EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
      EXPECT_NE(Message.find(Refusal), std::string::npos) << Message;
      EXPECT_EQ(Changes(Before, Snapshot()), std::vector<std::string>{});
    }
  }
  // The rows of "activity", read through a table component.
  std::int32_t ActivityRows() const {
    auto Read = Table("activity");
    Read->Open();
    return Read->RecordCount();
  }
};

TEST_P(ReadOnlyTableFiles, EveryCallAndStatementThatWouldChangeTheFilesIsRefused) {
  TPermissionsBack Back(TableFiles());
  for (const std::string& Path : TableFiles())
    fs::permissions(Path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const auto Call = [this](const std::string& Name, auto Body) {
    return std::function<void()>([this, Name, Body] { Body(*Table(Name)); });
  };
  const auto Statement = [this](const std::string& SQL) {
    return std::make_pair(SQL, std::function<void()>([this, SQL] { Run(SQL); }));
  };
  ExpectRefused({
      {"OptimizeTable", Call("activity", [](TVORLEXTable& T) { T.OptimizeTable(); })},
      {"OptimizeTable without backup",
       Call("activity", [](TVORLEXTable& T) { T.OptimizeTable("ByName", true); })},
      {"AlterTable adding a field", Call("activity",
                                         [](TVORLEXTable& T) {
                                           T.FieldDefs().Update();
                                           T.FieldDefs().Add("extra", ftInteger);
                                           T.AlterTable({});
                                         })},
      {"AlterTable adding an index", Call("activity",
                                          [](TVORLEXTable& T) {
                                            T.FieldDefs().Update();
                                            T.IndexDefs().Update();
                                            T.IndexDefs().Add("ByQty", "qty", {});
                                            T.AlterTable({});
                                          })},
      {"DeleteTable", Call("activity", [](TVORLEXTable& T) { T.DeleteTable(); })},
      {"EmptyTable", Call("activity", [](TVORLEXTable& T) { T.EmptyTable(); })},
      {"RenameTable", Call("activity", [](TVORLEXTable& T) { T.RenameTable("moved"); })},
      {"RepairTable", Call("activity", [](TVORLEXTable& T) { T.RepairTable(); })},
      {"RepairTable rebuilding the indexes",
       Call("activity", [](TVORLEXTable& T) { T.RepairTable(true); })},
      {"UpgradeTable", Call("activity", [](TVORLEXTable& T) { T.UpgradeTable(); })},
      {"AddIndex", Call("activity", [](TVORLEXTable& T) { T.AddIndex("ByQty", "qty", {}); })},
      {"DeleteIndex", Call("activity", [](TVORLEXTable& T) { T.DeleteIndex("ByName"); })},
      // Another table's calls that would replace this one.
      {"CopyTable onto it", Call("other", [](TVORLEXTable& T) { T.CopyTable("", "activity"); })},
      {"RenameTable onto it", Call("other", [](TVORLEXTable& T) { T.RenameTable("activity"); })},
      Statement("OPTIMIZE TABLE activity"),
      Statement("OPTIMIZE TABLE activity ON ByName NOBACKUP"),
      Statement("ALTER TABLE activity ADD COLUMN extra INTEGER"),
      Statement("ALTER TABLE activity DROP COLUMN qty"),
      Statement("ALTER TABLE activity DESCRIPTION 'renamed in place'"),
      Statement("DROP TABLE activity"),
      Statement("EMPTY TABLE activity"),
      Statement("RENAME TABLE activity TO moved"),
      Statement("CREATE INDEX ByQty ON activity (qty)"),
      Statement("DROP INDEX activity.ByName"),
      Statement("DROP INDEX activity.PRIMARY"),
      Statement("REPAIR TABLE activity"),
      Statement("UPGRADE TABLE activity"),
  });

  // A restore puts no file over them: it fails, and its log says why (a
  // server sends its log lines back).
  TVORLEXDatabase& Place = PlaceComponent();
  std::vector<std::string> Log;
  Place.OnRestoreLog = [&](TObject*, const std::string& Line) { Log.push_back(Line); };
  const auto Before = Snapshot();
  EXPECT_FALSE(Place.Restore(BackupName(), {"activity"}));
  ASSERT_FALSE(Log.empty());
  EXPECT_NE(Log.back().find(Refusal), std::string::npos) << Log.back();
  EXPECT_EQ(Changes(Before, Snapshot()), std::vector<std::string>{});

  // What only reads the files goes on as before.
  EXPECT_TRUE(Table("activity")->VerifyTable());
  EXPECT_EQ(ActivityRows(), 30);
}

// Replacing or removing a table's files changes its folder: a read-only
// folder refuses that before anything is made, naming the table, while the
// table's own files are writable.
TEST_P(ReadOnlyTableFiles, AReadOnlyFolderKeepsItsTablesInPlace) {
  TPermissionsBack Back({Folder()});
  fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec);
  ExpectRefused({
      {"OptimizeTable", [&] { Table("activity")->OptimizeTable(); }},
      {"AlterTable adding a field",
       [&] {
         auto Altered = Table("activity");
         Altered->FieldDefs().Update();
         Altered->FieldDefs().Add("extra", ftInteger);
         Altered->AlterTable({});
       }},
      {"DeleteTable", [&] { Table("activity")->DeleteTable(); }},
      {"RenameTable", [&] { Table("activity")->RenameTable("moved"); }},
      {"CopyTable onto it", [&] { Table("other")->CopyTable("", "activity"); }},
  });
  EXPECT_EQ(ActivityRows(), 30);
}

// A change made in place goes through the table's journal, a new file
// beside the table's files. Where none can be made (a folder stands at its
// name; the database folder's permission bits take no new entry) every such
// change is refused naming the table before a byte of the table is written,
// and the table verifies with every row afterwards.
TEST_P(ReadOnlyTableFiles, AChangeThatCannotBeJournaledIsRefusedBeforeAnythingIsWritten) {
  const auto Call = [this](auto Body) {
    return std::function<void()>([this, Body] {
      auto Changed = Table("activity");
      Body(*Changed);
    });
  };
  const auto Opened = [this](auto Body) {
    return std::function<void()>([this, Body] {
      auto Changed = Table("activity");
      Changed->Open();
      Body(*Changed);
    });
  };
  const auto Statement = [this](const std::string& SQL) {
    return std::make_pair(SQL, std::function<void()>([this, SQL] { Run(SQL); }));
  };
  const auto Append = [](TVORLEXTable& T) {
    T.Append();
    T.FieldByName("id")->SetAsInteger(31);
    T.FieldByName("note")->SetAsString("new note");
    T.Post();
  };
  const std::vector<std::pair<std::string, std::function<void()>>> Changes = {
      {"EmptyTable", Call([](TVORLEXTable& T) { T.EmptyTable(); })},
      {"AddIndex", Call([](TVORLEXTable& T) { T.AddIndex("ByQty", "qty", {}); })},
      {"DeleteIndex", Call([](TVORLEXTable& T) { T.DeleteIndex("ByName"); })},
      {"DeleteAllIndexes", Call([](TVORLEXTable& T) { T.DeleteAllIndexes(); })},
      {"RepairTable", Call([](TVORLEXTable& T) { T.RepairTable(true); })},
      {"Post of an appended record", Opened(Append)},
      {"Post of an edited record", Opened([](TVORLEXTable& T) {
         T.Edit();
         T.FieldByName("qty")->SetAsInteger(99);
         T.Post();
       })},
      {"Delete", Opened([](TVORLEXTable& T) { T.Delete(); })},
      {"Commit of a transaction", Opened([this, Append](TVORLEXTable& T) {
         PlaceComponent().StartTransaction();
         try {
           Append(T);
           PlaceComponent().Commit();
         } catch (...) {
           PlaceComponent().Rollback();
           throw;
         }
       })},
      Statement("INSERT INTO activity (id, name) VALUES (31, 'new')"),
      Statement("UPDATE activity SET qty = qty + 1"),
      Statement("DELETE FROM activity WHERE id = 3"),
      Statement("EMPTY TABLE activity"),
      Statement("CREATE INDEX ByQty ON activity (qty)"),
      Statement("DROP INDEX activity.ByName"),
      Statement("DROP INDEX activity.PRIMARY"),
  };

  struct TWay {
    const char* Name;
    std::function<void()> Block;
  };
  const std::string JournalName = Folder() + "/activity.vjn";
  const TWay Ways[] = {
      {"a folder at the journal's name", [&] { fs::create_directory(JournalName); }},
      {"a read-only database folder",
       [&] {
         fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec);
       }},
  };
  for (const TWay& Way : Ways) {
    SCOPED_TRACE(Way.Name);
    {
      TPermissionsBack Back({Folder()});
      Way.Block();
      ExpectRefused(Changes);
      EXPECT_TRUE(Table("activity")->VerifyTable());
    }
    fs::remove(JournalName);
    EXPECT_TRUE(Table("activity")->VerifyTable());
    EXPECT_EQ(ActivityRows(), 30);
  }
}

// An exclusive table keeps its changes until its close writes them: where
// the journal cannot be made then, the close is refused naming the table
// (a server's refusal reaches its client as the local one does), the table
// component ends closed all the same and opens again, the files stay as
// they were, and the table is used on as before (a statement that finds its
// object still registered does not take it for an open table).
TEST_P(ReadOnlyTableFiles, ChangesRefusedAtAnExclusiveTablesCloseLeaveItUsable) {
  const std::string JournalName = Folder() + "/activity.vjn";
  const auto Before = Snapshot();
  {
    auto Changed = Table("activity");
    Changed->SetExclusive(true);
    Changed->Open();
    // The cursors of the table's database: the refused close frees its own.
    const std::vector<TDatabaseMember*>& Cursors = Changed->GetDBHandle()->Cursors;
    const std::size_t Open = Cursors.size();
    Changed->Edit();
    Changed->FieldByName("qty")->SetAsInteger(99);
    Changed->Post();
    fs::create_directory(JournalName);
    const auto [Code, Message] = EngineErrorOf([&] { Changed->Close(); });
    EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
    EXPECT_NE(Message.find(Refusal), std::string::npos) << Message;
    EXPECT_FALSE(Changed->Active());
    EXPECT_EQ(Cursors.size(), Open - 1);
    Changed->Open();
    EXPECT_EQ(Changed->RecordCount(), 30);
    Changed->Close();
  }
  EXPECT_EQ(Changes(Before, Snapshot()), std::vector<std::string>{});
  const auto [Code, Message] = EngineErrorOf([&] { Run("CREATE INDEX ByQty ON activity (qty)"); });
  EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
  fs::remove(JournalName);
  Run("CREATE INDEX ByQty ON activity (qty)");
  EXPECT_TRUE(Table("activity")->VerifyTable());
  EXPECT_EQ(ActivityRows(), 30);
}

// The error texts of changes refused in a folder that takes no change name
// the user's table or folder, never the journal, a table's index file, the
// lock file or a temporary table's file.
TEST_P(ReadOnlyTableFiles, TheRefusalsNameTheUsersTableOrFolder) {
  const std::string JournalName = Folder() + "/activity.vjn";
  const auto ReadOnlyFolder = [this] {
    fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec);
  };
  const auto JournalBlocked = [&] { fs::create_directory(JournalName); };
  const auto Text = [](const std::string& Named) {
    return "VORLEX Engine Error # 11013 Access denied to table or backup file '" + Named + "'";
  };
  struct TCase {
    const char* Label;
    std::function<void()> Block;
    std::function<void()> Change;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"EMPTY TABLE, no journal", JournalBlocked, [this] { Run("EMPTY TABLE activity"); },
       Text("activity")},
      {"DeleteIndex, no journal", JournalBlocked,
       [this] { Table("activity")->DeleteIndex("ByName"); }, Text("activity")},
      {"INSERT, no journal", JournalBlocked,
       [this] { Run("INSERT INTO activity (id) VALUES (40)"); }, Text("activity")},
      {"AddIndex, read-only folder", ReadOnlyFolder,
       [this] { Table("activity")->AddIndex("ByQty", "qty", {}); }, Text("activity")},
      {"CREATE INDEX, read-only folder", ReadOnlyFolder,
       [this] { Run("CREATE INDEX ByQty ON activity (qty)"); }, Text("activity")},
      {"DROP INDEX, read-only folder", ReadOnlyFolder,
       [this] { Run("DROP INDEX activity.ByName"); }, Text("activity")},
      {"UPDATE, read-only folder", ReadOnlyFolder, [this] { Run("UPDATE activity SET qty = 1"); },
       Text("activity")},
      // A table made in a read-only folder: the folder is what stops it
      // (a server's database goes by its name).
      {"CopyTable to a new table, read-only folder", ReadOnlyFolder,
       [this] { Table("other")->CopyTable("", "fresh"); }, Text(OnServer() ? "Work" : Folder())},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    {
      TPermissionsBack Back({Folder()});
      Case.Block();
      EXPECT_EQ(EngineErrorOf(Case.Change).second, Case.Expected);
    }
    fs::remove(JournalName);
  }
  if (OnServer()) return;
  // A database whose lock file may not be written is refused a restore
  // naming its folder (it is opened anew, so that it finds the lock file so).
  const std::string LockFile = Folder() + "/vorlex.lck";
  TPermissionsBack Back({LockFile});
  Database->Close();
  fs::permissions(LockFile, fs::perms::owner_read | fs::perms::group_read);
  Database->Open();
  std::vector<std::string> Log;
  Database->OnRestoreLog = [&](TObject*, const std::string& Line) { Log.push_back(Line); };
  EXPECT_FALSE(Database->Restore(BackupName(), {"activity"}));
  ASSERT_FALSE(Log.empty());
  EXPECT_NE(Log.back().find(Text(Folder())), std::string::npos) << Log.back();
}

INSTANTIATE_TEST_SUITE_P(Places, ReadOnlyTableFiles, ::testing::Bool(), PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
