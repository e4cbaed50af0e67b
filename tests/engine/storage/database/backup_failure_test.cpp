// Backup and restore against failing file operations: whatever write,
// rename, delete or create fails, a restore either gives exactly the
// backed-up tables or leaves every table file as it was, never a staging or
// set-aside file, and never a lock held; a failed backup leaves no file. Also: a restored table is
// exactly the backed-up table, also when the table it replaces had BLOB fields and the backed-up
// one has none.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/database/backup_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// File name and a hash of its bytes, short enough to read in a failure.
using TFileContents = std::map<std::string, std::size_t>;

class BackupFailureTest : public DatabaseTest {
 protected:
  std::string BackupFile() const { return Store.Path() + "/main.vbk"; }

  // Every file of the database directory but the lock file, with its bytes.
  TFileContents Contents() const {
    TFileContents Files;
    for (const std::string& Name : DirectoryListing(Directory.Path())) {
      if (Name != TestLockFileName)
        Files[Name] = std::hash<std::string>{}(StoredBytes(Path() + Name));
    }
    return Files;
  }

  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> Files;
    for (const std::string& Name : DirectoryListing(Directory.Path())) {
      if (Name != TestLockFileName) Files[Name] = StoredBytes(Path() + Name);
    }
    return Files;
  }

  // Puts the directory back to Files (the database has no table open).
  void PutBack(const std::map<std::string, std::string>& Files) const {
    for (const std::string& Name : DirectoryListing(Directory.Path())) {
      if (Name != TestLockFileName) fs::remove(Path() + Name);
    }
    for (const auto& [Name, Bytes] : Files) WriteBytes(Path() + Name, Bytes);
  }

  // Backs up "plain" (no BLOB fields) and "memo" (BLOB fields), then
  // replaces both by tables of other contents that both have BLOB fields.
  // Answers the backed-up files.
  TFileContents BackUpThenChange(TDataDirectory& Database) {
    MakeBackupTable(Database, "plain", {.Records = 40});
    MakeBackupTable(Database, "memo", {.WithBlob = true, .Records = 5});
    const TFileContents Backed = Contents();
    EXPECT_TRUE(Database.Backup(BackupFile(), "", 6, {"plain", "memo"}, false, false));
    for (const std::string Name : {"plain", "memo"}) {
      Database.DeleteDataTable(Name);
      MakeBackupTable(Database, Name, {.WithBlob = true, .Records = 9});
    }
    return Backed;
  }

  bool LocksAreFree() {
    return AskOtherProcess([](TDataDirectory& Other) {
      Other.StartTransaction(true);
      Other.RollbackTransaction(true);
      TDataTable* Table = OpenForCursor(Other, "plain");
      Table->WriteLockTable();
      Table->WriteUnlockTable();
      CloseForCursor(Other, Table);
      return true;
    });
  }

  TempDir Store;
};

TEST_F(BackupFailureTest, RestoredTableLosesTheBlobFileOfTheTableItReplaces) {
  auto Database = OpenDatabase();
  const TFileContents Backed = BackUpThenChange(*Database);
  ASSERT_TRUE(fs::exists(Path() + "plain.blb"));
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  ASSERT_TRUE(Database->Restore(BackupFile(), {"plain", "memo"}, false, false)) << Recorder.Last();
  EXPECT_EQ(Contents(), Backed);
  TDataTable* Table = OpenForCursor(*Database, "plain");
  EXPECT_EQ(Table->GetRecordCount(), 40);
  CloseForCursor(*Database, Table);
}

struct TInjectedCase {
  const char* Operation;
  int Error;
};

class BackupInjectionTest : public BackupFailureTest,
                            public ::testing::WithParamInterface<TInjectedCase> {};

// Fails the Nth call of one operation for N = 1, 2, ... until the restore
// gets through.
TEST_P(BackupInjectionTest, RestoreIsAllOrNothing) {
  auto Database = OpenDatabase();
  const TFileContents Backed = BackUpThenChange(*Database);
  const TFileContents Changed = Contents();
  const auto ChangedFiles = Snapshot();
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  bool Restored = false;
  for (int Nth = 1; !Restored && Nth < 200; ++Nth) {
    SCOPED_TRACE("call " + std::to_string(Nth));
    PutBack(ChangedFiles);
    {
      const OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm(GetParam().Operation, Nth, GetParam().Error);
      Restored = Database->Restore(BackupFile(), {"plain", "memo"}, false, false);
    }
    if (Restored) {
      // A restore is complete once the last file is in place; an old file
      // set aside that cannot be deleted then stays, with the record of the
      // swap, for the next user of its table.
      for (const char* Name : {"plain", "memo"}) Database->FinishTableSwap(Name);
      EXPECT_EQ(Contents(), Backed);
    } else {
      EXPECT_TRUE(Recorder.Last().starts_with("Error during restore of database "))
          << Recorder.Last();
      // The locks are released after the tables were replaced: an unlock
      // that fails then is reported, with every table restored.
      const bool UnlockAfterReplace =
          GetParam().Operation == "OSFileUnlock"s && Contents() == Backed;
      if (!UnlockAfterReplace) {
        EXPECT_EQ(Contents(), Changed) << Recorder.Last();
      }
    }
    ASSERT_TRUE(LocksAreFree());
  }
  EXPECT_TRUE(Restored);
  ASSERT_TRUE(Database->Restore(BackupFile(), {"plain", "memo"}, false, false)) << Recorder.Last();
  EXPECT_EQ(Contents(), Backed);
}

class BackupWriteInjectionTest : public BackupInjectionTest {};

// A backup that fails midway (a full disk, a failing create or close)
// leaves no backup file, no table open and no lock held.
TEST_P(BackupWriteInjectionTest, FailedBackupLeavesNothingBehind) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "plain", {.Records = 40});
  MakeBackupTable(*Database, "memo", {.WithBlob = true, .Records = 5});
  const TFileContents Tables = Contents();
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  bool Made = false;
  for (int Nth = 1; !Made && Nth < 200; ++Nth) {
    SCOPED_TRACE("call " + std::to_string(Nth));
    {
      const OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm(GetParam().Operation, Nth, GetParam().Error);
      Made = Database->Backup(BackupFile(), "", 6, {"plain", "memo"}, false, false);
    }
    if (!Made) {
      EXPECT_TRUE(Recorder.Last().starts_with("Error during backup of database "))
          << Recorder.Last();
      EXPECT_FALSE(fs::exists(BackupFile()));
    }
    EXPECT_FALSE(Database->GetHasOpenTables());
    EXPECT_EQ(Contents(), Tables);
    ASSERT_TRUE(LocksAreFree());
  }
  EXPECT_TRUE(Made);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BackupInjectionTest,
    ::testing::Values(TInjectedCase{"OSFileWrite", ENOSPC}, TInjectedCase{"OSFileCreate", EIO},
                      TInjectedCase{"OSSetEndOfFile", ENOSPC}, TInjectedCase{"OSFileRename", EIO},
                      TInjectedCase{"OSFileDelete", EIO}, TInjectedCase{"OSFileExists", EIO},
                      TInjectedCase{"OSFileClose", EIO}, TInjectedCase{"OSFileLock", EAGAIN},
                      TInjectedCase{"OSFileUnlock", EIO}),
    [](const auto& Info) { return std::string(Info.param.Operation); });

// Without OSFileExists and OSFileUnlock: a table whose index file seems
// missing on opening is given a new one by the table layer, and a failed
// unlock of the lock file's own write lock keeps this process from locking
// it again; a backup can guard against neither.
INSTANTIATE_TEST_SUITE_P(
    Operations, BackupWriteInjectionTest,
    ::testing::Values(TInjectedCase{"OSFileWrite", ENOSPC}, TInjectedCase{"OSFileCreate", EIO},
                      TInjectedCase{"OSSetEndOfFile", ENOSPC}, TInjectedCase{"OSFileDelete", EIO},
                      TInjectedCase{"OSFileClose", EIO}, TInjectedCase{"OSFileLock", EAGAIN}),
    [](const auto& Info) { return std::string(Info.param.Operation); });

}  // namespace
}  // namespace vorlex::testing
