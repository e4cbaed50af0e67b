// Backups and restores under crashes, failures and cut files: a backup
// killed at any write, or failing at any step, leaves the previous backup
// file whole; a restore killed at any write leaves the tables wholly as
// before or wholly as the backup holds them; a restore reads only whole
// backups, so one from a cut file changes nothing; and a table another
// process holds open can be neither opened exclusively, nor deleted, renamed
// or restored (11013).
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/faults/fault_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::faults {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> AllTables = {CounterTable, PostsTable, AccountsA, AccountsB};

// The names of the files in Directory.
std::set<std::string> FileNames(const std::string& Directory) {
  std::set<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Directory))
    Names.insert(Entry.path().filename().string());
  return Names;
}

// Every table file in Directory with its size and a hash of its bytes
// (short enough to read in a failure).
std::map<std::string, std::pair<std::size_t, std::size_t>> TableFiles(
    const std::string& Directory) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> Files;
  for (const auto& Entry : fs::directory_iterator(Directory)) {
    const std::string Extension = Entry.path().extension().string();
    if (Extension == ".dat" || Extension == ".idx" || Extension == ".blb") {
      const std::string Stored = FileBytes(Entry.path().string());
      Files[Entry.path().filename().string()] = {Stored.size(), std::hash<std::string>{}(Stored)};
    }
  }
  return Files;
}

// The test process's own engine, session and database over a directory,
// with the database's log lines kept.
class TOwnDatabase {
 public:
  explicit TOwnDatabase(const std::string& Directory) : Database(&Session, "Own", Directory) {
    Database.SetLogCallback(reinterpret_cast<std::intptr_t>(this), &OnLog);
  }
  TDataDirectory& operator*() { return Database; }
  TDataDirectory* operator->() { return &Database; }
  std::string LastLine() const { return Lines.empty() ? std::string() : Lines.back(); }

 private:
  static TDataEngine& Initialized(TScopedDataEngine& Scope) {
    Scope.Engine().Initialize("vorlex.lck");
    return Scope.Engine();
  }
  static bool OnLog(std::intptr_t Owner, const std::string& Line) {
    reinterpret_cast<TOwnDatabase*>(Owner)->Lines.push_back(Line);
    return true;
  }
  TScopedDataEngine Scope;
  TDataSession Session{&Initialized(Scope)};
  TDataDirectory Database;
  std::vector<std::string> Lines;
};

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
  // A directory for backups apart from the database's.
  std::string StorePath() const { return Store.Path() + "/"; }

  testing::TempDir Store;
};

// A backup file with its 8-byte date-time (after the digest and version)
// taken out: two backups of the same tables differ only there.
std::string WithoutDate(std::string Backup) {
  return Backup.size() < 32 ? Backup : Backup.erase(24, 8);
}

// The backup writes under a name of its own and replaces the previous file
// by one rename once its file is whole on disk; a kill before that leaves
// the previous file as it was.
TEST_F(BackupRestoreTest, ABackupKilledAtAnyWriteLeavesThePreviousFileWhole) {
  Work(1);
  ASSERT_EQ(RunWriter(Path(), "backup", {"file=" + BackupFile()}), 0);
  const std::string Previous = FileBytes(BackupFile());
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
      EXPECT_TRUE(FileBytes(BackupFile()) != Previous) << "the new backup replaced the old one";
      break;
    }
    ++Killed;
    const std::string Left = FileBytes(BackupFile());
    EXPECT_TRUE(Left == Previous) << "the previous backup of " << Previous.size()
                                  << " bytes is now " << Left.size() << " bytes";
    if (HasFailure()) return;
  }
  EXPECT_GE(Killed, 2);
}

// A backup that fails at any step (a write cut short by a full disk, a
// refused flush to disk, a refused replacement) reports it and keeps the
// previous backup file; only the file it was writing goes. Once the new file
// has replaced the old one, a refused flush of the directory is still
// reported, with the new file whole in place.
TEST_F(BackupRestoreTest, AFailedBackupKeepsThePreviousFile) {
  Work(1);
  TOwnDatabase Own(Path());
  ASSERT_TRUE(Own->Backup(BackupFile(), "faults", 6, AllTables, false, false)) << Own.LastLine();
  const std::string Previous = FileBytes(BackupFile());
  Work(2);
  const auto Tables = TableFiles(Path());
  const auto Names = FileNames(Path());
  struct TCase {
    const char* Label;
    void (*Arm)(int Nth);
  };
  const TCase Cases[] = {
      {"write cut short",
       [](int Nth) {
         OSFailureInjection::ArmCutWrite(Nth, 3, OSFailureInjection::TAfterCut::Fail, ENOSPC);
       }},
      {"flush refused", [](int Nth) { OSFailureInjection::Arm("OSFileFlush", Nth, EIO); }},
      {"replacement refused", [](int Nth) { OSFailureInjection::Arm("OSFileReplace", Nth, EIO); }},
      {"directory flush refused",
       [](int Nth) { OSFailureInjection::Arm("OSFlushFileDirectory", Nth, EIO); }},
  };
  std::string Made;
  for (const TCase& Case : Cases) {
    int Failed = 0;
    for (int Nth = 1; Nth < 1000; ++Nth) {
      SCOPED_TRACE(std::string(Case.Label) + " at call " + std::to_string(Nth));
      PutFileBytes(BackupFile(), Previous);
      bool Done = false;
      {
        const OSFailureInjection::Scope Disarm;
        Case.Arm(Nth);
        Done = Own->Backup(BackupFile(), "faults", 6, AllTables, false, false);
      }
      EXPECT_EQ(TableFiles(Path()), Tables);
      EXPECT_EQ(FileNames(Path()), Names) << "a file left beside the backup";
      if (Done) {
        Made = FileBytes(BackupFile());
        EXPECT_NE(Made, Previous);
        break;
      }
      ++Failed;
      EXPECT_TRUE(Own.LastLine().starts_with("Error during backup of database ")) << Own.LastLine();
      const std::string Left = FileBytes(BackupFile());
      if (Case.Label == std::string("directory flush refused")) {
        EXPECT_TRUE(Left == Previous || (!Made.empty() && WithoutDate(Left) == WithoutDate(Made)))
            << "neither backup whole: " << Left.size() << " bytes";
      } else {
        EXPECT_TRUE(Left == Previous) << "the previous backup of " << Previous.size()
                                      << " bytes is now " << Left.size() << " bytes";
      }
      if (HasFailure()) return;
    }
    EXPECT_GE(Failed, 1) << Case.Label;
  }
}

// A restore reads the whole backup file before it replaces anything: a file
// cut anywhere (in its header, inside a table's data, short of its end) is
// a logged failure that changes no table, whether the cut falls in a
// requested table's section or in one it skips. At both compression
// levels: a stored (level 0) stream is skipped by its size alone.
TEST_F(BackupRestoreTest, ARestoreFromACutBackupChangesNothing) {
  Work(1);
  TOwnDatabase Own(Path());
  const std::string Packed = StorePath() + "packed.bak", Stored = StorePath() + "stored.bak";
  ASSERT_TRUE(Own->Backup(Packed, "faults", 6, AllTables, false, false)) << Own.LastLine();
  ASSERT_TRUE(Own->Backup(Stored, "faults", 0, AllTables, false, false)) << Own.LastLine();
  const auto Backed = Fingerprint(Check());
  Work(2);
  const auto Tables = TableFiles(Path());
  const auto Names = FileNames(Path());
  // Digest, version, date-time, description, count, the four names.
  std::size_t HeaderSize = 16 + 8 + 8 + 1 + std::string("faults").size() + 4;
  for (const std::string& Name : AllTables) HeaderSize += 1 + Name.size();
  const std::string Cut = StorePath() + "cut.bak";
  for (const std::string& Backup : {Packed, Stored}) {
    const std::string Whole = FileBytes(Backup);
    ASSERT_GT(Whole.size(), HeaderSize + 100);
    std::set<std::size_t> Lengths;
    for (std::size_t Length = 0; Length <= HeaderSize + 8; ++Length) Lengths.insert(Length);
    for (std::size_t Length = HeaderSize; Length < Whole.size(); Length += Whole.size() / 50 + 1)
      Lengths.insert(Length);
    for (std::size_t Short = 1; Short <= 12; ++Short) Lengths.insert(Whole.size() - Short);
    for (const std::size_t Length : Lengths) {
      PutFileBytes(Cut, Whole.substr(0, Length));
      for (const auto& Requested : {AllTables, std::vector<std::string>{CounterTable}}) {
        SCOPED_TRACE(fs::path(Backup).filename().string() + " cut to " + std::to_string(Length) +
                     " of " + std::to_string(Whole.size()) + " bytes, restoring " +
                     std::to_string(Requested.size()) + " tables");
        EXPECT_FALSE(Own->Restore(Cut, Requested, false, false));
        EXPECT_TRUE(Own.LastLine().starts_with("Error during restore of database "))
            << Own.LastLine();
        EXPECT_EQ(TableFiles(Path()), Tables);
        EXPECT_EQ(FileNames(Path()), Names);
        if (HasFailure()) return;
      }
    }
  }
  // Whole, each file restores.
  for (const std::string& Backup : {Packed, Stored}) {
    ASSERT_TRUE(Own->Restore(Backup, AllTables, false, false)) << Own.LastLine();
    EXPECT_EQ(Fingerprint(Check()), Backed);
  }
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
    TOwnDatabase Own(Path());
    TDataDirectory& Database = *Own;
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
