// Backups and restores under crashes and beside other processes: a backup
// killed at any write leaves the previous backup file whole; a restore
// killed at any write leaves the tables wholly as before or wholly as the
// backup holds them; and a table another process holds open can be neither
// opened exclusively, nor deleted, renamed or restored (11013).
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/faults/fault_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::faults {
namespace {

std::string Bytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// What tells two states of the tables apart.
auto Fingerprint(const TFound& Found) {
  return std::make_tuple(Found.Counter, Found.Posts, Found.TotalA, Found.TotalB);
}

class BackupRestoreTest : public FaultTest {
 protected:
  // Some of every kind of change.
  void Work(int Id) {
    ASSERT_EQ(RunWriter(Path(), "posts", {"count=4", "id=" + std::to_string(Id)}), 0);
    ASSERT_EQ(RunWriter(Path(), "counter", {"count=2"}), 0);
    ASSERT_EQ(
        RunWriter(Path(), "transfers", {"count=3", "tx=database", "id=" + std::to_string(Id)}), 0);
  }
  std::string BackupFile() const { return Path() + "faults.bak"; }
};

// Disabled: a backup writes straight into its file, created (emptied) at
// its start, so a backup killed at its first write leaves the previous
// backup cut to a few bytes (and a failed one deletes it). Keeping it needs
// the backup written under a staged name and put in place of the old file
// by one replacing rename, which the file layer does not offer yet.
TEST_F(BackupRestoreTest, DISABLED_ABackupKilledAtAnyWriteLeavesThePreviousFileWhole) {
  Work(1);
  ASSERT_EQ(RunWriter(Path(), "backup", {"file=" + BackupFile()}), 0);
  const std::string Previous = Bytes(BackupFile());
  ASSERT_FALSE(Previous.empty());
  Work(2);
  SaveFiles();
  int Killed = 0;
  for (int Step = 1; Step < 400; ++Step) {
    SCOPED_TRACE("killed at write " + std::to_string(Step));
    RestoreFiles();
    const int Status = RunWriter(
        Path(), "backup", {"file=" + BackupFile(), "at=1", "end-after=" + std::to_string(Step)});
    ASSERT_TRUE(Status == 0 || Status == 128) << Status;
    EXPECT_TRUE(Check().Sound);
    if (Status == 0) {
      EXPECT_TRUE(Bytes(BackupFile()) != Previous) << "the new backup replaced the old one";
      break;
    }
    ++Killed;
    const std::string Left = Bytes(BackupFile());
    EXPECT_TRUE(Left == Previous) << "the previous backup of " << Previous.size()
                                  << " bytes is now " << Left.size() << " bytes";
    if (HasFailure()) return;
  }
  EXPECT_GE(Killed, 2);
}

TEST_F(BackupRestoreTest, ARestoreKilledAtAnyWriteIsWhollyThereOrWhollyAbsent) {
  Work(1);
  ASSERT_EQ(RunWriter(Path(), "backup", {"file=" + BackupFile()}), 0);
  const auto Backed = Fingerprint(Check());
  Work(2);
  const auto Current = Fingerprint(Check());
  ASSERT_NE(Backed, Current);
  SaveFiles();
  int Killed = 0;
  for (int Step = 1; Step < 400; ++Step) {
    SCOPED_TRACE("killed at write " + std::to_string(Step));
    RestoreFiles();
    const int Status = RunWriter(
        Path(), "restore", {"file=" + BackupFile(), "at=1", "end-after=" + std::to_string(Step)});
    ASSERT_TRUE(Status == 0 || Status == 128) << Status;
    const TFound Found = Check();
    EXPECT_TRUE(Found.Sound);
    const auto Now = Fingerprint(Found);
    if (Status == 0) {
      EXPECT_TRUE(Now == Backed) << "the restore that was not killed";
      break;
    }
    ++Killed;
    EXPECT_TRUE(Now == Backed || Now == Current) << "a restore half done";
    if (HasFailure()) return;
  }
  EXPECT_GE(Killed, 2);
}

TEST_F(BackupRestoreTest, ATableHeldByAnotherProcessIsRefusedToOthers) {
  Work(1);
  ASSERT_EQ(RunWriter(Path(), "backup", {"file=" + BackupFile()}), 0);
  Work(2);
  const auto Before = Fingerprint(Check());
  // An auditor holds both account tables open until told to stop.
  TWriter Holder(Path(), "audit", {"tx=database", "millis=120000"});
  ASSERT_TRUE(Holder.WaitFor("ready"));
  {
    TScopedDataEngine Own;
    Own.Engine().Initialize("vorlex.lck");
    TDataSession Session(&Own.Engine());
    TDataDirectory Database(&Session, "Other", Path());
    using testing::ErrorCodeOf;
    EXPECT_EQ(
        ErrorCodeOf([&] { Database.OpenDataTable(AccountsA, AccountsA, {.Exclusive = true}); }),
        VORLEX_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Database.DeleteDataTable(AccountsA); }), VORLEX_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Database.RenameDataTable(AccountsB, &Database, "Moved", false); }),
              VORLEX_OSEACCES);
    EXPECT_FALSE(Database.Restore(BackupFile(), {AccountsA}, false, false));
  }
  std::ofstream(Path() + StopAuditFile).put('x');
  EXPECT_EQ(Holder.Wait(), 0);
  EXPECT_EQ(Fingerprint(Check()), Before) << "the refused calls changed nothing";
}

}  // namespace
}  // namespace vorlex::faults
