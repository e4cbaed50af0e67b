// Flushing, update stamps and change detection between table objects of
// different database objects on one directory.
#include <cerrno>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Two table objects, Writer and Reader, have the same table open through separate database
// objects, so each keeps its own cached headers and locks. A typical test changes the table
// through Writer under the write lock, flushes, and then asks Reader whether it notices, by
// PerformChangeDetection or by taking the read lock. Start, Commit and Rollback add the directory
// locks that a transaction needs around the table's own calls. OSFailureInjection makes chosen
// file calls fail, and it also serves to count them.
class TableFlushTest : public PlacedTableTest {
 protected:
  void SetUp() override {
    PlacedTableTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it uses an engine that may not be there.
    if (IsSkipped()) return;
    // Create leaves its table exclusive, so it must be closed again before two objects can share
    // it. The BLOB field gives the table a third file, which the header and flush tests rely on.
    CreateClosed("t", {.WithBlob = true});
    WriterDb = &OpenDatabase();
    Writer = WriterDb->NewTable("t");
    Reader = OpenDatabase().NewTable("t");
    Writer->OpenTable();
    Reader->OpenTable();
  }

  // One change of the writer as a cursor makes it: under the write lock,
  // flushed before the lock goes.
  void WriteRecord(std::int32_t ID) {
    Writer->WriteLockTable();
    AddRecord(*Writer, ID);
    // AddRecord changes only memory. If the lock went before this flush, another session could
    // take it and read headers without the new record.
    Writer->FlushBuffers();
    Writer->WriteUnlockTable();
  }

  // The database side of a transaction over all tables: every transaction
  // byte while it runs, every write region while it commits.
  void Start() {
    WriterDb->Locks->TransLockDataDirectory();
    Writer->StartTransaction();
  }
  void Commit() {
    // The write lock is held just for the commit, inside the transaction lock. The transaction
    // lock goes last, so it covers the table until its changes are written.
    WriterDb->Locks->TransWriteLockDataDirectory();
    Writer->CommitTransaction();
    WriterDb->Locks->TransWriteUnlockDataDirectory();
    WriterDb->Locks->TransUnlockDataDirectory();
  }
  // No write lock is taken here, because a rollback discards changes held in memory and writes
  // none of them.
  void Rollback() {
    Writer->RollbackTransaction();
    WriterDb->Locks->TransUnlockDataDirectory();
  }

  // These pointers own nothing: the base class holds the databases and frees them in TearDown, and
  // each database frees its tables.
  TTestDirectory* WriterDb = nullptr;
  TDataTable* Writer = nullptr;
  TDataTable* Reader = nullptr;
};

TEST_P(TableFlushTest, ReaderDetectsWritersChangesOnce) {
  EXPECT_FALSE(Reader->PerformChangeDetection());
  const std::int32_t Before = Reader->GetLastDataUpdateStamp();
  WriteRecord(5);
  EXPECT_FALSE(Writer->PerformChangeDetection()) << "its own write is no foreign change";
  // The file already holds the record, but Reader answers from its cached header until a detection
  // reads the new one.
  EXPECT_EQ(Reader->GetRecordCount(), 0);
  EXPECT_TRUE(Reader->PerformChangeDetection());
  EXPECT_NE(Reader->GetLastDataUpdateStamp(), Before);
  EXPECT_EQ(Reader->GetRecordCount(), 1);
  // The first detection took over the new stamp, so there is no difference left to report.
  EXPECT_FALSE(Reader->PerformChangeDetection());

  // Taking the table read lock reports the change as well.
  WriteRecord(6);
  EXPECT_TRUE(Reader->ReadLockTable());
  Reader->ReadUnlockTable();
  EXPECT_EQ(Reader->GetRecordCount(), 2);

  // Emptying is a change like any other.
  Writer->WriteLockTable();
  Writer->EmptyTable();
  Writer->FlushBuffers({.ForceDataHeader = true});
  Writer->WriteUnlockTable();
  EXPECT_TRUE(Reader->PerformChangeDetection());
  EXPECT_EQ(Reader->GetRecordCount(), 0);
}

TEST_P(TableFlushTest, ChangesOfAnotherProcessAreDetected) {
  const std::string Where = Path();
  const bool Wrote = InOtherProcess([&] {
    // The child works with an engine, database and table of its own, so the change can reach
    // Reader only through the files.
    TScopedDataEngine ChildEngine;
    PrepareTestEngine(ChildEngine.Engine());
    TTestDirectory Db(Where);
    TDataTable* Table = Db.NewTable("t");
    Table->OpenTable();
    Table->WriteLockTable();
    AddRecord(*Table, 42);
    Table->FlushBuffers();
    Table->WriteUnlockTable();
    Table->CloseTable();
    return true;
  });
  ASSERT_TRUE(Wrote);
  EXPECT_TRUE(Reader->ReadLockTable());
  EXPECT_EQ(Reader->GetRecordCount(), 1);
  TRecord* Record = nullptr;
  ASSERT_TRUE(Reader->GetRecord(nullptr, 1, false, ReadNoDirection, Record));
  // AddRecord puts a 1 at IDOffset and the ID in the four bytes after it, lowest byte first. An ID
  // of 42 fits in the first of them.
  EXPECT_EQ(Record->Bytes()[IDOffset + 1], 42);
  Reader->PutRecord(Record);
  Reader->ReadUnlockTable();
}

TEST_P(TableFlushTest, RecordReadRestartsWhenTheReadLockFindsAChange) {
  WriteRecord(5);
  // This brings Reader up to date with record 1, so that the write of ID 6 is the one change it
  // has yet to find.
  EXPECT_TRUE(Reader->PerformChangeDetection());
  WriteRecord(6);
  // The reader's first read misses its cache, takes the read lock, finds the
  // change and asks for the operation to start over; the second read goes.
  TRecord* Record = nullptr;
  EXPECT_FALSE(Reader->GetRecord(nullptr, 1, false, ReadNoDirection, Record));
  EXPECT_EQ(Record, nullptr);
  ASSERT_TRUE(Reader->GetRecord(nullptr, 1, false, ReadNoDirection, Record));
  EXPECT_EQ(Record->Bytes()[IDOffset + 1], 5);
  Reader->PutRecord(Record);
  Reader->ReadUnlockTable();

  // A cursor's own road to the read lock replaces the table's.
  int CursorCalls = 0;
  // Returning false reports no change, so the read below succeeds at the first try. The callback
  // takes no lock either, which is why no ReadUnlockTable follows.
  Reader->SetCursorReadLock([&](TDataCursor*) {
    ++CursorCalls;
    return false;
  });
  WriteRecord(7);
  Reader->PerformChangeDetection();
  // Reader has not read record 2 before, so the call cannot be answered from the cache and has to
  // go through the callback.
  ASSERT_TRUE(Reader->GetRecord(nullptr, 2, false, ReadNoDirection, Record));
  Reader->PutRecord(Record);
  EXPECT_EQ(CursorCalls, 1);
}

TEST_P(TableFlushTest, DataHeaderIsWrittenWheneverAnotherHeaderIs) {
  const std::int32_t Data = Writer->GetLastDataUpdateStamp();
  const std::int32_t Index = Writer->GetLastIndexUpdateStamp();
  const std::int32_t Blob = Writer->GetLastBlobUpdateStamp();
  Writer->FlushBuffers();
  EXPECT_EQ(Writer->GetLastDataUpdateStamp(), Data) << "nothing to write";

  // No record has changed, yet forcing the index header moves the data stamp as well, and Reader
  // reports a change.
  Writer->FlushBuffers({.ForceIndexHeader = true});
  EXPECT_NE(Writer->GetLastIndexUpdateStamp(), Index);
  EXPECT_NE(Writer->GetLastDataUpdateStamp(), Data);
  EXPECT_TRUE(Reader->PerformChangeDetection());

  // The stamp is read again because the index flush has just moved it. Compared with the old Data,
  // the check below would pass even if the BLOB flush left the data stamp alone.
  const std::int32_t Data2 = Writer->GetLastDataUpdateStamp();
  Writer->FlushBuffers({.ForceBlobHeader = true});
  EXPECT_NE(Writer->GetLastBlobUpdateStamp(), Blob);
  EXPECT_NE(Writer->GetLastDataUpdateStamp(), Data2);
  EXPECT_TRUE(Reader->PerformChangeDetection());
}

// How many times Action flushed a file to the operating system: a failure is
// armed far ahead, and the calls left before it show how many were made.
int OSFlushesOf(const std::function<void()>& Action) {
  OSFailureInjection::Scope Scope;
  // Far must be larger than the number of flushes Action can make, or the armed failure would
  // strike inside Action itself.
  constexpr int Far = 1000;
  OSFailureInjection::Arm("OSFileFlush", Far, EIO);
  Action();
  // Left starts at 1 to count the call that fails and ends the loop. After 3 flushes, calls 4 to
  // 999 pass, which is 996, so Left becomes 997 and the result is 1000 - 997 = 3.
  int Left = 1;
  while (OSFailureInjection::Check("OSFileFlush") == 0) ++Left;
  return Far - Left;
}

TEST_P(TableFlushTest, OperatingSystemFlushOnlyWhenAskedAndSomethingWasWritten) {
  struct {
    const char* What;
    bool ForceBufferFlush;
    bool OSFlush;
    bool Change;
    bool Flushes;
  } Cases[] = {
      {"plain flush", false, false, true, false},
      {"OSFlush", false, true, true, true},
      {"OSFlush with nothing written", false, true, false, false},
      {"session forces flushes", true, false, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // The setting belongs to the database object, and the table asks for it through
    // GetForceBufferFlush, so it can be switched while the table is open.
    WriterDb->ForceBufferFlush = C.ForceBufferFlush;
    const int Count = OSFlushesOf([&] {
      Writer->WriteLockTable();
      if (C.Change) AddRecord(*Writer, 1);
      Writer->FlushBuffers({.OSFlush = C.OSFlush});
      Writer->WriteUnlockTable();
    });
    // Only zero or more than zero matters here; the exact count is printed if the check fails.
    EXPECT_EQ(Count > 0, C.Flushes) << Count;
  }
  // FlushOSBuffers flushes each open file, unless every write was flushed.
  WriterDb->ForceBufferFlush = false;
  // The three flushes are one each for the data, index and BLOB files.
  EXPECT_EQ(OSFlushesOf([&] { Writer->FlushOSBuffers(); }), 3);
  WriterDb->ForceBufferFlush = true;
  EXPECT_EQ(OSFlushesOf([&] { Writer->FlushOSBuffers(); }), 0);
}

TEST_P(TableFlushTest, FailedFlushToDiskIsReported) {
  struct {
    const char* What;
    bool ForceBufferFlush;
    std::function<void()> Act;
  } Cases[] = {
      {"OSFlush", false, [&] { Writer->FlushBuffers({.OSFlush = true}); }},
      {"session forces flushes", true, [&] { Writer->FlushBuffers(); }},
      {"FlushOSBuffers", false, [&] { Writer->FlushOSBuffers(); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriterDb->ForceBufferFlush = C.ForceBufferFlush;
    Writer->WriteLockTable();
    // The first two cases need a changed record, since a flush that writes nothing does not reach
    // the operating system flush at all.
    AddRecord(*Writer, 1);
    {
      OSFailureInjection::Scope Scope;
      OSFailureInjection::Arm("OSFileFlush", 1, EIO, OSFailureInjection::Always);
      EXPECT_EQ(ErrorCodeOf(C.Act), VORLEX_WRITEERR);
    }
    // The failure is disarmed by now, so this flush writes whatever is still pending before the
    // lock goes and the next case begins.
    Writer->FlushBuffers();
    Writer->WriteUnlockTable();
  }
}

TEST_P(TableFlushTest, NewDataStampIsWrittenOnlyAfterTheOtherFiles) {
  // Whichever write of a flush fails, a reader must not see the new data
  // stamp while an index or BLOB header of the same flush is missing.
  for (int Nth = 1; Nth <= 3; ++Nth) {
    SCOPED_TRACE(Nth);
    Writer->WriteLockTable();
    AddRecord(*Writer, Nth);
    {
      OSFailureInjection::Scope Scope;
      // The write numbered Nth and those after it fail, so the rounds let zero, one and two writes
      // through. As the third round still expects an error, the flush must make at least three
      // writes.
      OSFailureInjection::Arm("OSFileWrite", Nth, EIO, OSFailureInjection::Always);
      EXPECT_EQ(ErrorCodeOf([&] { Writer->FlushBuffers({.ForceIndexHeader = true}); }),
                VORLEX_WRITEERR);
    }
    // Up to two writes have reached the disk here, but none of them carried the new data stamp, so
    // Reader sees no change.
    EXPECT_FALSE(Reader->PerformChangeDetection());
    Writer->FlushBuffers({.ForceIndexHeader = true});
    Writer->WriteUnlockTable();
    EXPECT_TRUE(Reader->PerformChangeDetection());
  }
}

TEST_P(TableFlushTest, CommitThatCannotWriteStaysInTheTransaction) {
  TTestDirectory& OtherDb = OpenDatabase();
  // With no retries, a refused lock is reported after a single try.
  OtherDb.LockRetryCount = 0;
  TDataTable* Other = OtherDb.NewTable("t");
  Other->OpenTable();
  for (const bool Restricted : {false, true}) {
    SCOPED_TRACE(Restricted);
    WriterDb->RestrictedTransaction = Restricted;
    // In an ordinary transaction the caller locks the whole directory. In a restricted one it does
    // not, and the table takes the transaction lock by itself, as the HeldLocks check below shows
    // for both cases.
    if (!Restricted) WriterDb->Locks->TransLockDataDirectory();
    Writer->StartTransaction();
    const std::int32_t Number = AddRecord(*Writer, 3);
    // Unlocking inside a transaction only moves the record lock to the set kept until the end, so
    // this pair leaves a kept lock for the checks below.
    Writer->LockRecord(Number);
    Writer->UnlockRecord(Number);
    {
      OSFailureInjection::Scope Scope;
      OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
      if (!Restricted) WriterDb->Locks->TransWriteLockDataDirectory();
      EXPECT_EQ(ErrorCodeOf([&] { Writer->CommitTransaction(); }), VORLEX_WRITEERR);
      // The directory's write lock is released although the commit failed; the transaction lock
      // stays until the rollback.
      if (!Restricted) WriterDb->Locks->TransWriteUnlockDataDirectory();
    }
    EXPECT_TRUE(Writer->InTransaction());
    EXPECT_TRUE(Writer->CheckForTransactionRecordLock(Number));
    EXPECT_NE(Writer->GetLocks()->HeldLocks & HeldTransLock, 0) << "other writers stay out";
    EXPECT_EQ(Writer->GetLocks()->HeldLocks & HeldWriteLock, 0);
    EXPECT_EQ(ErrorCodeOf([&] { Other->LockRecord(Number); }), VORLEX_RECLOCKFAILED);

    // The caller's rollback drops what could not be written and lets go.
    Writer->RollbackTransaction();
    if (!Restricted) WriterDb->Locks->TransUnlockDataDirectory();
    EXPECT_FALSE(Writer->InTransaction());
    // The appended record never reached the file, so the header read back by the rollback counts
    // none.
    EXPECT_EQ(Writer->GetRecordCount(), 0);
    EXPECT_EQ(Writer->GetLocks()->HeldLocks, 0);
    // A result of 0 means that nothing was thrown. LockRecord leaves the read lock held for its
    // caller, so it is released as well before the next round.
    EXPECT_EQ(ErrorCodeOf([&] {
                Other->LockRecord(Number);
                Other->ReadUnlockTable();
                Other->UnlockRecord(Number);
              }),
              0);
  }
}

TEST_P(TableFlushTest, RollbackLetsGoOfKeptLocksWhenTheHeadersCannotBeReread) {
  WriterDb->RestrictedTransaction = true;
  Writer->StartTransaction();
  Writer->LockRecord(2);
  Writer->UnlockRecord(2);
  {
    OSFailureInjection::Scope Scope;
    // Every read fails, so the rollback cannot load the old headers again. It reports the error
    // but must still end the transaction and release its locks, or other sessions would be shut
    // out of record 2.
    OSFailureInjection::Arm("OSFileRead", 1, EIO, OSFailureInjection::Always);
    EXPECT_NE(ErrorCodeOf([&] { Writer->RollbackTransaction(); }), 0);
  }
  EXPECT_FALSE(Writer->InTransaction());
  EXPECT_FALSE(Writer->CheckForTransactionRecordLock(2));
  EXPECT_EQ(Writer->GetLocks()->HeldLocks, 0);
  // This throws and fails the test if the lock on record 2 is still in the file.
  Reader->LockRecord(2);
  Reader->ReadUnlockTable();
  EXPECT_TRUE(Reader->RecordIsLocked(2));
}

TEST_P(TableFlushTest, WrittenFlagFollowsWritesUntilClose) {
  EXPECT_FALSE(Writer->IsWritten());
  Writer->FlushBuffers({.ForceDataHeader = true});
  EXPECT_TRUE(Writer->IsWritten());
  Writer->CloseTable();
  EXPECT_FALSE(Writer->IsWritten());
}

TEST_P(TableFlushTest, TransactionWritesNothingUntilCommit) {
  const std::string Before = ReadText(FileOf("t.dat"));
  Start();
  AddRecord(*Writer, 9);
  const std::int32_t Stamp = Writer->GetLastDataUpdateStamp();
  // Even with all three headers forced, a flush inside a transaction leaves the file as it was;
  // only the commit writes.
  Writer->FlushBuffers(
      {.Adjust = true, .ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
  EXPECT_NE(Writer->GetLastDataUpdateStamp(), Stamp) << "stamps go up in memory";
  EXPECT_EQ(ReadText(FileOf("t.dat")), Before);
  EXPECT_FALSE(Reader->PerformChangeDetection());

  Commit();
  EXPECT_FALSE(Writer->InTransaction());
  EXPECT_NE(ReadText(FileOf("t.dat")), Before);
  EXPECT_TRUE(Reader->PerformChangeDetection());
  EXPECT_EQ(Reader->GetRecordCount(), 1);
}

TEST_P(TableFlushTest, RollbackDropsTheChangesAndRereadsTheHeaders) {
  // One committed record gives the rollbacks below a count to return to that is not simply zero.
  WriteRecord(1);
  Start();
  AddRecord(*Writer, 2);
  EXPECT_EQ(Writer->GetRecordCount(), 2);
  Rollback();
  EXPECT_EQ(Writer->GetRecordCount(), 1);
  EXPECT_EQ(Writer->GetPhysicalRecordsUsed(), 1);
  // A closed table that was in a transaction rolls it back first.
  Start();
  AddRecord(*Writer, 3);
  Writer->CloseTable();
  EXPECT_TRUE(Writer->GetIsOpen()) << "kept open until the transaction ends";
  Rollback();
  // With the transaction over, nothing holds the table open and this close takes effect.
  Writer->CloseTable(false, true);
  EXPECT_FALSE(Writer->GetIsOpen());
  // Reader has not looked since record 1 was written, so that is the change it finds. A count of 1
  // shows that neither rolled-back record reached the file.
  EXPECT_TRUE(Reader->PerformChangeDetection());
  EXPECT_EQ(Reader->GetRecordCount(), 1);
}

TEST_P(TableFlushTest, ReadOnlyTableNeverWrites) {
  Reader->CloseTable();
  // The flag is set between closing and reopening, so that the table is opened with it.
  Reader->SetReadOnly(true);
  Reader->OpenTable();
  EXPECT_TRUE(Reader->GetReadOnly());
  const std::string Before = ReadText(FileOf("t.dat"));
  // The forced flush is ignored without an error, and so is the StartTransaction below, which
  // leaves the table outside any transaction.
  Reader->FlushBuffers(
      {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
  Reader->StartTransaction();
  EXPECT_FALSE(Reader->InTransaction());
  EXPECT_EQ(ReadText(FileOf("t.dat")), Before);
}

// Each test above runs once for every place in AllTempPlaces; the fixture hands the place to its
// base class through GetParam.
INSTANTIATE_TEST_SUITE_P(Places, TableFlushTest, AllTempPlaces, TempPlaceTestName);

}  // namespace
}  // namespace vorlex::testing
