// Creating, opening, closing, deleting and renaming tables, and what they
// leave on disk.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/table/table_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so that bytes compare exactly. A file that cannot be opened
// gives an empty string rather than an error.
std::string ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

TEST_F(TableTest, CreateMakesTheBlobFileOnlyForBlobFields) {
  struct {
    bool WithBlob;
  } Cases[] = {{false}, {true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.WithBlob);
    // Each case has its own name, so a file made by one case cannot answer the existence checks of
    // the other.
    const std::string Name = C.WithBlob ? "withblob" : "plain";
    TTestDirectory& Db = OpenDatabase();
    TDataTable* Table = Db.NewTable(Name);
    Create(*Table, {.WithBlob = C.WithBlob});
    EXPECT_TRUE(Table->GetIsOpen());
    // Create leaves the table open with a count of 1, which is why a single CloseTable is enough
    // to close it.
    EXPECT_EQ(Table->GetUseCount(), 1);
    Table->CloseTable();
    EXPECT_FALSE(Table->GetIsOpen());
    EXPECT_TRUE(fs::exists(FileOf(Name + ".dat")));
    EXPECT_TRUE(fs::exists(FileOf(Name + ".idx")));
    EXPECT_EQ(fs::exists(FileOf(Name + ".blb")), C.WithBlob);

    // The remaining checks use a second table object, so they rest on what was stored and not on
    // the state Create left in the first one.
    TDataTable* Again = OpenDatabase().NewTable(Name);
    Again->OpenTable();
    EXPECT_FALSE(Again->GetIndexMissing());
    EXPECT_EQ(Again->GetFieldCount(), C.WithBlob ? 3 : 2);
    EXPECT_EQ(Again->GetDescription(), "Activities");
    EXPECT_EQ(Again->GetIndexCount(), 1);
    EXPECT_TRUE(Again->IndexExists("ByID"));
    EXPECT_EQ(Again->GetBlobFile()->IsOpen, C.WithBlob);
    if (C.WithBlob)
      EXPECT_GT(Again->GetBlobFileSize(), 0);
    else
      EXPECT_EQ(Again->GetBlobFileSize(), 0);
    // A shared table has its lock-file entry.
    EXPECT_NE(Again->GetLocks(), nullptr);
    Again->CloseTable();
  }
}

TEST_F(TableTest, FailedCreateRemovesTheFilesItMade) {
  TDataTable* Table = OpenDatabase().NewTable("bad");
  // BadIndex makes Create raise after it was asked for a new table. Any nonzero code will do; what
  // matters is that the count stays 0, where a successful create gives 1, and that neither file
  // remains.
  EXPECT_NE(ErrorCodeOf([&] { Create(*Table, {.BadIndex = true}); }), 0);
  EXPECT_FALSE(Table->GetIsOpen());
  EXPECT_EQ(Table->GetUseCount(), 0);
  EXPECT_FALSE(fs::exists(FileOf("bad.dat")));
  EXPECT_FALSE(fs::exists(FileOf("bad.idx")));
}

TEST_F(TableTest, MissingOrShortIndexFileIsMadeAnew) {
  struct {
    const char* What;
    // Receives the path of the closed table's index file and spoils it before the next open. The
    // short case leaves 100 bytes, below the 512 that the remade file must at least have.
    std::function<void(const std::string&)> Damage;
  } Cases[] = {
      {"missing", [](const std::string& File) { fs::remove(File); }},
      {"short", [](const std::string& File) { fs::resize_file(File, 100); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    CreateClosed("t");
    {
      // Give the table one record, so that an emptied index is visible.
      TDataTable* Table = OpenDatabase().NewTable("t");
      Table->SetExclusive(true);
      Table->OpenTable();
      AddRecord(*Table, 7);
      Table->CloseTable();
    }
    C.Damage(FileOf("t.idx"));

    TDataTable* Table = OpenDatabase().NewTable("t");
    Table->OpenTable();
    // The flag reports that this open had to remake the file. It stays set while the table is open
    // and is cleared by the close below.
    EXPECT_TRUE(Table->GetIndexMissing());
    EXPECT_TRUE(Table->GetIsOpen());
    // The data file was not damaged, so the record added earlier must still be counted although
    // the index file was made anew.
    EXPECT_EQ(Table->GetRecordCount(), 1);
    EXPECT_GE(fs::file_size(FileOf("t.idx")), 512u);
    Table->CloseTable();
    EXPECT_FALSE(Table->GetIndexMissing());

    // The remade file is a sound index file; its indexes are the cursor's to
    // rebuild.
    TDataTable* Later = OpenDatabase().NewTable("t");
    Later->OpenTable(false, false);
    EXPECT_FALSE(Later->GetIndexMissing());
    Later->CloseTable();
  }
}

TEST_F(TableTest, ReadErrorsNeverRemakeTheIndexFile) {
  CreateClosed("t");
  {
    TDataTable* Table = OpenDatabase().NewTable("t");
    Table->SetExclusive(true);
    Table->OpenTable();
    AddRecord(*Table, 7);
    Table->CloseTable();
  }
  const std::string Before = ReadBytes(FileOf("t.idx"));
  // Whichever read of the open fails, a sound index file stays as it is.
  for (int Nth = 1; Nth <= 8; ++Nth) {
    SCOPED_TRACE(Nth);
    TDataTable* Table = OpenDatabase().NewTable("t");
    {
      // The inner block ends this scope before the close and the comparison below, so the injected
      // failure is confined to the open.
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileRead", Nth, EIO);
      // Both outcomes are accepted: the open may raise an engine error or may finish, so the table
      // is closed below only if it is open. An exception of another type still fails the test.
      try {
        Table->OpenTable();
      } catch (const EVORLEXEngineError&) {
      }
    }
    EXPECT_FALSE(Table->GetIndexMissing());
    if (Table->GetIsOpen()) Table->CloseTable();
    // Before was read ahead of the loop, so each pass is compared with the original bytes and not
    // with what the previous pass left.
    EXPECT_EQ(ReadBytes(FileOf("t.idx")), Before);
  }
}

TEST_F(TableTest, ReadOnlyDataFileOpensWithoutLocks) {
  CreateClosed("ro");
  ASSERT_EQ(::chmod(FileOf("ro.dat").c_str(), 0444), 0);
  TDataTable* Table = OpenDatabase().NewTable("ro");
  Table->OpenTable();
  EXPECT_TRUE(Table->GetFilesReadOnly());
  EXPECT_TRUE(Table->GetReadOnly());
  EXPECT_EQ(Table->GetLocks(), nullptr);
  // Without a lock object both lock requests return false, yet record 1 counts as locked although
  // nobody locked it. Callers that ask first therefore see a record they may not change.
  EXPECT_FALSE(Table->ReadLockTable());
  EXPECT_FALSE(Table->LockRecord(1));
  EXPECT_TRUE(Table->RecordIsLocked(1));
  Table->CloseTable();
  ::chmod(FileOf("ro.dat").c_str(), 0644);
}

TEST_F(TableTest, FailedOpenLeavesTheTableClosedAndItsCountAsBefore) {
  TDataTable* Table = OpenDatabase().NewTable("nothere");
  EXPECT_EQ(ErrorCodeOf([&] { Table->OpenTable(); }), VORLEX_OSENOENT);
  EXPECT_FALSE(Table->GetIsOpen());
  EXPECT_EQ(Table->GetUseCount(), 0);

  // A damaged data header: the files opened so far are closed again.
  CreateClosed("bad");
  {
    // Opening for both input and output keeps the existing content; output alone would truncate
    // the file and test an empty header instead of a damaged one.
    std::fstream File(FileOf("bad.dat"), std::ios::in | std::ios::out | std::ios::binary);
    // The eight bytes at offsets 9 to 16 are overwritten; the rest of the file stays as it was
    // created.
    File.seekp(9);
    File.write("garbage!", 8);
  }
  TDataTable* Bad = OpenDatabase().NewTable("bad");
  // The count starts at 1 here, so the check at the end tells a count that was put back from one
  // that was merely reset to 0.
  Bad->IncUseCount();
  EXPECT_NE(ErrorCodeOf([&] { Bad->OpenTable(); }), 0);
  EXPECT_FALSE(Bad->GetIsOpen());
  EXPECT_FALSE(Bad->GetDataFile()->IsOpen);
  EXPECT_FALSE(Bad->GetIndexFile()->IsOpen);
  EXPECT_EQ(Bad->GetUseCount(), 1);
}

TEST_F(TableTest, UseCountsAndKeepTablesOpenDecideWhenFilesClose) {
  CreateClosed("t");
  TTestDirectory& Db = OpenDatabase();
  TDataTable* Table = Db.NewTable("t");
  Table->OpenTable();
  Table->OpenTable();
  // Two opens of the same object share its files: the first close lowers the count from 2 to 1 and
  // leaves them open, the second reaches 0 and closes them.
  EXPECT_EQ(Table->GetUseCount(), 2);
  Table->CloseTable();
  EXPECT_TRUE(Table->GetIsOpen());
  Table->CloseTable();
  EXPECT_FALSE(Table->GetIsOpen());
  EXPECT_FALSE(Table->GetDataFile()->IsOpen);

  Db.KeepTablesOpen = true;
  Table->OpenTable();
  Table->CloseTable();
  EXPECT_TRUE(Table->GetIsOpen()) << "kept open by the database";
  EXPECT_EQ(Table->GetUseCount(), 0);
  // The count is already 0, so this close has no open to balance; the second argument asks for a
  // close outside the counting.
  Table->CloseTable(false, true);
  EXPECT_FALSE(Table->GetIsOpen()) << "an uncounted close is not held by KeepTablesOpen";

  // Freeing a kept table releases what it held and closes its files.
  Table->OpenTable();
  EXPECT_TRUE(Table->LockSemaphore(3));
  Table->CloseTable();
  // Destroys the table objects, so Table must not be used after this line. The semaphore taken
  // above was not released by hand, and the close before this left the table open.
  Db.Tables.clear();
  TTestDirectory& Next = OpenDatabase();
  // Without retries, a lock left behind by the freed table shows up at once instead of being
  // waited for.
  Next.LockRetryCount = 0;
  TDataTable* Sole = Next.NewTable("t");
  Sole->SetExclusive(true);
  EXPECT_EQ(ErrorCodeOf([&] { Sole->OpenTable(); }), 0);
  EXPECT_TRUE(Sole->LockSemaphore(3));
}

TEST_F(TableTest, TableFreedInATransactionLetsGoOfEverythingItHeld) {
  CreateClosed("t");
  TTestDirectory& Db = OpenDatabase();
  Db.RestrictedTransaction = true;
  TDataTable* Table = Db.NewTable("t");
  Table->OpenTable();
  // The transaction is neither committed nor rolled back: the table is freed in the middle of it,
  // with the new record still pending.
  Table->StartTransaction();
  Table->LockRecord(1);
  Table->UnlockRecord(1);
  AddRecord(*Table, 5);
  Db.Tables.clear();

  TTestDirectory& Next = OpenDatabase();
  Next.LockRetryCount = 0;
  TDataTable* Other = Next.NewTable("t");
  Other->OpenTable();
  EXPECT_EQ(Other->GetRecordCount(), 0) << "the transaction's changes are dropped";
  // Takes the table's write lock and then record 1, and releases them in the reverse order. A lock
  // surviving from the freed table would stand in the way.
  EXPECT_EQ(ErrorCodeOf([&] {
              Other->WriteLockTable();
              Other->LockRecord(1);
              Other->UnlockRecord(1);
              Other->WriteUnlockTable();
            }),
            0);
}

TEST_F(TableTest, ExclusiveTemporaryTableDropsItsChangesOnlyWithDiscard) {
  for (const bool Discard : {true, false}) {
    SCOPED_TRACE(Discard);
    // The table is created on each pass because the temporary close of the pass before removed its
    // files.
    CreateClosed("tmp");
    TDataTable* Table = OpenDatabase().NewTable("tmp");
    Table->SetExclusive(true);
    Table->SetIsTemporary(true);
    Table->OpenTable();
    AddRecord(*Table, 1);
    AddRecord(*Table, 2);
    // With no writes before the close, those counted afterwards can only come from the close
    // itself.
    EXPECT_EQ(Table->GetDataWrites(), 0u) << "an exclusive table writes at flush points only";
    Table->CloseTable(Discard);
    // The write counter is the evidence here, since the files are gone after the close: it stays
    // at 0 with Discard and rises without it.
    EXPECT_EQ(Table->GetDataWrites() > 0, !Discard);
    // The temporary attribute removes the files at the last close.
    EXPECT_FALSE(fs::exists(FileOf("tmp.dat")));
  }
}

TEST_F(TableTest, ExclusiveTableIsWrittenAtClose) {
  CreateClosed("t");
  TDataTable* Table = OpenDatabase().NewTable("t");
  Table->SetExclusive(true);
  Table->OpenTable();
  EXPECT_EQ(Table->GetLocks(), nullptr);
  AddRecord(*Table, 1);
  Table->CloseTable();
  TDataTable* Again = OpenDatabase().NewTable("t");
  Again->OpenTable();
  EXPECT_EQ(Again->GetRecordCount(), 1);
  EXPECT_EQ(Again->GetPhysicalRecordsUsed(), 1);
}

TEST_F(TableTest, DeleteAndRenameMoveAllThreeFiles) {
  CreateClosed("old", {.WithBlob = true});
  TTestDirectory& Db = OpenDatabase();
  TDataTable* Table = Db.NewTable("old");
  // The new name is given with an extension, which must not become part of the table name:
  // "new.dat" yields "new", and each file gets its own extension.
  Table->RenameTable(&Db, "new.dat", false);
  EXPECT_EQ(Table->GetTableName(), "new");
  for (const char* Ext : {".dat", ".idx", ".blb"}) {
    EXPECT_FALSE(fs::exists(FileOf(std::string("old") + Ext))) << Ext;
    EXPECT_TRUE(fs::exists(FileOf(std::string("new") + Ext))) << Ext;
  }

  // To backup files, replacing backups that exist.
  WriteText(FileOf("bak.dbk"), "stale");
  // The last argument selects the backup extensions, so .dat becomes .dbk, .idx becomes .ibk and
  // .blb becomes .bbk.
  Table->RenameTable(&Db, "bak", true);
  for (const char* Ext : {".dbk", ".ibk", ".bbk"})
    EXPECT_TRUE(fs::exists(FileOf(std::string("bak") + Ext))) << Ext;
  // The stale text is 5 bytes long, so a larger file shows that the old backup was replaced.
  EXPECT_GT(fs::file_size(FileOf("bak.dbk")), 5u);

  CreateClosed("gone");
  TDataTable* Gone = Db.NewTable("gone");
  Gone->DeleteTable();
  EXPECT_FALSE(fs::exists(FileOf("gone.dat")));
  EXPECT_FALSE(fs::exists(FileOf("gone.idx")));
}

TEST_F(TableTest, NameLeadingOutOfTheDatabaseIsRefused) {
  CreateClosed("t");
  fs::create_directory(FileOf("inner"));
  // The inner database lies one level below t, so "../t" would lead to a table that really exists.
  // The refusal must come from the name and not from a file that is not found.
  TTestDirectory Inner(FileOf("inner/"));
  for (const std::string Name : {"../t", "..\\t", "sub/t"}) {
    SCOPED_TRACE(Name);
    TDataTable* Table = Inner.NewTable(Name);
    EXPECT_EQ(ErrorCodeOf([&] { Table->OpenTable(); }), VORLEX_OSEACCES);
    EXPECT_FALSE(Table->GetIsOpen());
    EXPECT_EQ(ErrorCodeOf([&] { Table->DeleteTable(); }), VORLEX_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Table->RenameTable(&Inner, "moved", false); }), VORLEX_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Create(*Table); }), VORLEX_OSEACCES);
    EXPECT_FALSE(Table->GetIsOpen());
    EXPECT_EQ(Table->GetUseCount(), 0);
  }
  EXPECT_TRUE(fs::exists(FileOf("t.dat")));
  EXPECT_TRUE(fs::exists(FileOf("t.idx")));
  EXPECT_FALSE(fs::exists(FileOf("inner/moved.dat")));
}

TEST_F(TableTest, IndexBackupRestoresTheIndexFile) {
  CreateClosed("t");
  TTestDirectory& Db = OpenDatabase();
  TDataTable* Table = Db.NewTable("t");
  Table->SetExclusive(true);
  Table->OpenTable();
  const std::string Before = ReadText(FileOf("t.idx"));
  Table->InternalBackupIndex(&Db);
  EXPECT_EQ(ReadText(FileOf("t.ibk")), Before);

  Table->DeleteIndex(1, true);
  // An exclusive table holds its changes until a flush point, so the index header is forced out
  // before the file is compared; otherwise the file could still equal Before.
  Table->FlushBuffers({.ForceIndexHeader = true});
  EXPECT_NE(ReadText(FileOf("t.idx")), Before);

  // The restore uses up the backup: t.idx gets its old bytes back and t.ibk is gone afterwards.
  Table->InternalRestoreIndex(&Db, false, true);
  EXPECT_EQ(ReadText(FileOf("t.idx")), Before);
  EXPECT_FALSE(fs::exists(FileOf("t.ibk")));
  // The restore changed the file underneath an open table that still remembers the deleted index.
  // Dropping the buffers and rereading headers and definitions brings ByID back.
  Table->FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
  EXPECT_TRUE(Table->IndexExists("ByID"));
}

}  // namespace
}  // namespace vorlex::testing
