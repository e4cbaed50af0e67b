// Record, table and semaphore locks between table objects of two database
// objects (two sessions) and against a second process, and how locks are
// kept to the end of a transaction.
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/storage/table/table_fixture.h"

namespace vorlex::testing {
namespace {

class TableLocksTest : public PlacedTableTest {
 protected:
  void SetUp() override {
    PlacedTableTest::SetUp();
    if (IsSkipped()) return;
    CreateClosed("t");
    MineDb = &OpenDatabase();
    OtherDb = &OpenDatabase();
    Mine = MineDb->NewTable("t");
    Other = OtherDb->NewTable("t");
    Mine->OpenTable();
    Other->OpenTable();
  }

  // Whether the other session gets record Number, releasing it again.
  bool OtherCanLockRecord(std::int32_t Number) {
    if (ErrorCodeOf([&] { Other->LockRecord(Number); }) != 0) return false;
    Other->ReadUnlockTable();
    Other->UnlockRecord(Number);
    return true;
  }

  // The database side of a transaction over all tables.
  void Start(TTestDirectory& Db, TDataTable& Table) {
    Db.Locks->TransLockDataDirectory();
    Table.StartTransaction();
  }
  void Commit(TTestDirectory& Db, TDataTable& Table) {
    Db.Locks->TransWriteLockDataDirectory();
    Table.CommitTransaction();
    Db.Locks->TransWriteUnlockDataDirectory();
    Db.Locks->TransUnlockDataDirectory();
  }

  TTestDirectory* MineDb = nullptr;
  TTestDirectory* OtherDb = nullptr;
  TDataTable* Mine = nullptr;
  TDataTable* Other = nullptr;
};

TEST_P(TableLocksTest, RecordLockExcludesOtherSessionsAfterItsRetries) {
  Mine->LockRecord(5);
  Mine->ReadUnlockTable();
  EXPECT_TRUE(Mine->RecordIsLocked(5));
  EXPECT_FALSE(Mine->RecordIsLocked(6));
  EXPECT_FALSE(Mine->RecordIsLocked(100000)) << "beyond the set: not locked";

  OtherDb->LockRetryCount = 3;
  GTablePauses = 0;
  EXPECT_EQ(ErrorCodeOf([&] { Other->LockRecord(5); }), VORLEX_RECLOCKFAILED);
  EXPECT_EQ(GTablePauses, 3u) << "four tries, three pauses between them";
  EXPECT_EQ(Other->GetLocks()->HeldLocks & HeldReadLock, 0) << "the read lock is let go on failure";
  EXPECT_TRUE(OtherCanLockRecord(6));

  Mine->UnlockRecord(5);
  EXPECT_FALSE(Mine->RecordIsLocked(5));
  EXPECT_TRUE(OtherCanLockRecord(5));
}

TEST_P(TableLocksTest, RecordLockFaults) {
  struct {
    const char* What;
    std::function<void()> Act;
    int Code;
  } Cases[] = {
      {"lock record 0", [&] { Mine->LockRecord(0); }, VORLEX_RECLOCKFAILED},
      {"lock twice", [&] { Mine->LockRecord(3); }, VORLEX_RECLOCKFAILED},
      {"unlock record 0", [&] { Mine->UnlockRecord(0); }, VORLEX_UNLOCKFAILED},
      {"unlock one not held", [&] { Mine->UnlockRecord(4); }, VORLEX_UNLOCKFAILED},
      {"unlock a free table", [&] { Mine->UnlockTable(); }, VORLEX_UNLOCKFAILED},
      {"lock the table over a record", [&] { Mine->LockTable(); }, VORLEX_LOCKED},
  };
  Mine->LockRecord(3);
  for (const auto& C : Cases) EXPECT_EQ(ErrorCodeOf(C.Act), C.Code) << C.What;
  EXPECT_TRUE(Mine->RecordIsLocked(3));
}

TEST_P(TableLocksTest, StrictChangeDetectionTakesNoReadLockForARecord) {
  Mine->LockRecord(1);
  EXPECT_NE(Mine->GetLocks()->HeldLocks & HeldReadLock, 0) << "held for the caller's operation";
  Mine->ReadUnlockTable();

  MineDb->StrictChangeDetection = true;
  Mine->LockRecord(2);
  EXPECT_EQ(Mine->GetLocks()->HeldLocks & HeldReadLock, 0);

  // Without it, the read lock reports another session's changes.
  MineDb->StrictChangeDetection = false;
  Other->WriteLockTable();
  Other->IncRecordCount();
  Other->FlushBuffers({.ForceDataHeader = true});
  Other->WriteUnlockTable();
  EXPECT_TRUE(Mine->LockRecord(3));
  Mine->ReadUnlockTable();
  EXPECT_EQ(Mine->GetRecordCount(), 1);
}

TEST_P(TableLocksTest, TableLockCoversEveryRecord) {
  EXPECT_FALSE(Mine->LockTable());
  EXPECT_TRUE(Mine->TableIsLocked());
  // Record calls are no-ops while the table is locked.
  EXPECT_FALSE(Mine->LockRecord(7));
  EXPECT_FALSE(Mine->RecordIsLocked(7));
  Mine->UnlockRecord(7);
  EXPECT_EQ(ErrorCodeOf([&] { Mine->LockTable(); }), VORLEX_LOCKED);
  // The lock-file locks are skipped: nobody else can write the table now.
  EXPECT_FALSE(Mine->ReadLockTable());
  EXPECT_EQ(Mine->GetLocks()->HeldLocks, 0);

  OtherDb->LockRetryCount = 1;
  EXPECT_FALSE(OtherCanLockRecord(7));
  EXPECT_EQ(ErrorCodeOf([&] { Other->LockTable(); }), VORLEX_LOCKED);

  Mine->UnlockTable();
  EXPECT_FALSE(Mine->TableIsLocked());
  EXPECT_TRUE(OtherCanLockRecord(7));
}

TEST_P(TableLocksTest, LocksReleasedInATransactionAreKeptUntilItEnds) {
  Start(*MineDb, *Mine);
  Mine->LockRecord(4);
  Mine->UnlockRecord(4);
  EXPECT_FALSE(Mine->RecordIsLocked(4));
  EXPECT_TRUE(Mine->CheckForTransactionRecordLock(4));
  OtherDb->LockRetryCount = 1;
  EXPECT_FALSE(OtherCanLockRecord(4)) << "still locked in the file";

  // Locking it again takes no new lock; it is simply held again.
  GTablePauses = 0;
  Mine->LockRecord(4);
  EXPECT_TRUE(Mine->RecordIsLocked(4));
  EXPECT_FALSE(Mine->CheckForTransactionRecordLock(4));
  Mine->UnlockRecord(4);
  // A kept record still stands in the way of the table lock.
  EXPECT_EQ(ErrorCodeOf([&] { Mine->LockTable(); }), VORLEX_LOCKED);

  Commit(*MineDb, *Mine);
  EXPECT_FALSE(Mine->CheckForTransactionRecordLock(4));
  EXPECT_TRUE(OtherCanLockRecord(4));

  // The table lock likewise.
  Start(*MineDb, *Mine);
  Mine->LockTable();
  Mine->UnlockTable();
  EXPECT_TRUE(Mine->TableLockIsKept());
  EXPECT_FALSE(Mine->TableIsLocked());
  EXPECT_FALSE(Mine->LockRecord(1)) << "a kept table lock still covers every record";
  EXPECT_FALSE(OtherCanLockRecord(4));
  Commit(*MineDb, *Mine);
  EXPECT_FALSE(Mine->TableLockIsKept());
  EXPECT_TRUE(OtherCanLockRecord(4));
}

// The first append slot's lock takes a run of the fresh slots after it; a
// record far past them is locked alone. The end of the transaction lets go
// of both kinds, also of a record locked alone beyond a run.
TEST_P(TableLocksTest, TransactionEndReleasesAppendRunsAndTheRecordsBesideThem) {
  Start(*MineDb, *Mine);
  const std::int32_t First = Mine->GetNextFreeRecordNumber();
  const std::int32_t Far = First + 100000;
  for (const std::int32_t Number : {First, First + 1, Far}) {
    Mine->LockRecord(Number);
    Mine->ReadUnlockTable();
    Mine->UnlockRecord(Number);
  }
  OtherDb->LockRetryCount = 0;
  for (const std::int32_t Number : {First, First + 1, First + 5, Far})
    EXPECT_FALSE(OtherCanLockRecord(Number)) << Number << " held to the end";
  EXPECT_TRUE(OtherCanLockRecord(Far + 1));

  Commit(*MineDb, *Mine);
  for (const std::int32_t Number : {First, First + 1, First + 5, Far}) {
    EXPECT_FALSE(Mine->CheckForTransactionRecordLock(Number)) << Number;
    EXPECT_TRUE(OtherCanLockRecord(Number)) << Number << " released";
  }
}

// An append inside a transaction records the lock of a slot the table holds
// already (by a run, or kept from earlier in the transaction) as LockRecord
// and UnlockRecord together leave it; anywhere else nothing changes and the
// append locks as usual.
TEST_P(TableLocksTest, KeptTransactionRecordLockOnlyWhereTheLockIsHeldAlready) {
  const std::int32_t First = Mine->GetNextFreeRecordNumber();
  OtherDb->LockRetryCount = 0;
  EXPECT_FALSE(Mine->KeepTransactionRecordLock(First)) << "outside a transaction";
  Start(*MineDb, *Mine);
  EXPECT_FALSE(Mine->KeepTransactionRecordLock(First)) << "no run yet";
  EXPECT_FALSE(Mine->CheckForTransactionRecordLock(First));
  EXPECT_TRUE(OtherCanLockRecord(First));

  Mine->LockRecord(First);
  Mine->ReadUnlockTable();
  EXPECT_FALSE(Mine->KeepTransactionRecordLock(First)) << "locked: LockRecord refuses it";
  EXPECT_TRUE(Mine->RecordIsLocked(First));
  Mine->UnlockRecord(First);
  EXPECT_TRUE(Mine->KeepTransactionRecordLock(First)) << "kept by the transaction";
  EXPECT_FALSE(Mine->KeepTransactionRecordLock(First + 100000)) << "past the run";

  // A slot of the run ends as one locked and unlocked the usual way.
  Mine->LockRecord(First + 2);
  Mine->UnlockRecord(First + 2);
  EXPECT_TRUE(Mine->KeepTransactionRecordLock(First + 1)) << "held by the run";
  for (const std::int32_t Number : {First + 1, First + 2}) {
    EXPECT_FALSE(Mine->RecordIsLocked(Number)) << Number;
    EXPECT_TRUE(Mine->CheckForTransactionRecordLock(Number)) << Number;
    EXPECT_FALSE(OtherCanLockRecord(Number)) << Number;
  }
  // Locked again, it is simply held, and refused the shortcut.
  Mine->LockRecord(First + 1);
  EXPECT_FALSE(Mine->KeepTransactionRecordLock(First + 1));
  Mine->UnlockRecord(First + 1);

  Commit(*MineDb, *Mine);
  for (const std::int32_t Number : {First, First + 1, First + 2}) {
    EXPECT_FALSE(Mine->CheckForTransactionRecordLock(Number)) << Number;
    EXPECT_TRUE(OtherCanLockRecord(Number)) << Number;
  }
}

// A run's records are taken as held without another lock only while the
// run is: the next transaction locks the same numbers in the file again.
TEST_P(TableLocksTest, AppendRunsHeldInOneTransactionCoverNothingInTheNext) {
  const std::int32_t First = Mine->GetNextFreeRecordNumber();
  OtherDb->LockRetryCount = 0;
  // The first round's first lock takes the run that holds the second. In
  // the second round, with nothing appended, First + 1 is no append slot
  // and is locked alone.
  const std::vector<std::vector<std::int32_t>> Rounds = {{First, First + 1}, {First + 1}};
  for (const std::vector<std::int32_t>& Numbers : Rounds) {
    Start(*MineDb, *Mine);
    for (const std::int32_t Number : Numbers) {
      Mine->LockRecord(Number);
      Mine->UnlockRecord(Number);
    }
    EXPECT_FALSE(OtherCanLockRecord(First + 1)) << "round of " << Numbers.size();
    Commit(*MineDb, *Mine);
    EXPECT_TRUE(OtherCanLockRecord(First + 1)) << "round of " << Numbers.size();
  }
}

// The sets of held records grow past their first size, in any order, and
// keep each record's state: held, kept to the transaction's end, refused
// twice, released.
TEST_P(TableLocksTest, RecordLocksFarPastTheFirstSetSize) {
  const std::int32_t Far = InitialRecordLockBits * 3;
  const std::int32_t Numbers[] = {Far, InitialRecordLockBits + 1, Far + 1, 2 * Far};
  Start(*MineDb, *Mine);
  for (const std::int32_t Number : Numbers) {
    Mine->LockRecord(Number);
    EXPECT_TRUE(Mine->RecordIsLocked(Number)) << Number;
    EXPECT_EQ(ErrorCodeOf([&] { Mine->LockRecord(Number); }), VORLEX_RECLOCKFAILED) << Number;
  }
  Mine->UnlockRecord(Far);
  EXPECT_FALSE(Mine->RecordIsLocked(Far));
  EXPECT_TRUE(Mine->CheckForTransactionRecordLock(Far));
  EXPECT_FALSE(Mine->CheckForTransactionRecordLock(Far + 1));
  for (const std::int32_t Number : Numbers)
    if (Number != Far) Mine->UnlockRecord(Number);
  OtherDb->LockRetryCount = 0;
  EXPECT_FALSE(OtherCanLockRecord(2 * Far));
  Commit(*MineDb, *Mine);
  for (const std::int32_t Number : Numbers) {
    EXPECT_FALSE(Mine->CheckForTransactionRecordLock(Number)) << Number;
    EXPECT_TRUE(OtherCanLockRecord(Number)) << Number;
  }
}

TEST_P(TableLocksTest, TableLockTakenAgainInATransactionOutlivesItsEnd) {
  Start(*MineDb, *Mine);
  Mine->LockTable();
  Mine->UnlockTable();
  Mine->LockTable();
  Commit(*MineDb, *Mine);
  EXPECT_TRUE(Mine->TableIsLocked());
  OtherDb->LockRetryCount = 0;
  EXPECT_FALSE(OtherCanLockRecord(1)) << "the table lock is still held in the file";
  Mine->UnlockTable();
  EXPECT_TRUE(OtherCanLockRecord(1));
}

TEST_P(TableLocksTest, SemaphoresRangeAndExclusion) {
  for (const std::int32_t Outside : {0, -1, TableMaxSemaphores + 1}) {
    EXPECT_FALSE(Mine->LockSemaphore(Outside)) << Outside;
    EXPECT_FALSE(Mine->UnlockSemaphore(Outside)) << Outside;
  }
  GTablePauses = 0;
  EXPECT_TRUE(Mine->LockSemaphore(TableMaxSemaphores));
  EXPECT_TRUE(Mine->LockSemaphore(1));
  EXPECT_FALSE(Mine->LockSemaphore(1)) << "held already: answered at once";
  EXPECT_EQ(GTablePauses, 0u);

  OtherDb->LockRetryCount = 2;
  EXPECT_FALSE(Other->LockSemaphore(TableMaxSemaphores));
  EXPECT_EQ(GTablePauses, 2u);
  EXPECT_TRUE(Other->LockSemaphore(2)) << "semaphores are independent of each other";
  EXPECT_FALSE(Other->UnlockSemaphore(1)) << "not held by this object";

  EXPECT_TRUE(Mine->UnlockSemaphore(TableMaxSemaphores));
  EXPECT_FALSE(Mine->UnlockSemaphore(TableMaxSemaphores)) << "no longer held";
  EXPECT_TRUE(Other->LockSemaphore(TableMaxSemaphores));

  // Closing releases everything still held.
  Other->CloseTable();
  EXPECT_TRUE(Mine->LockSemaphore(2));
  EXPECT_TRUE(Mine->LockSemaphore(TableMaxSemaphores));
}

TEST_P(TableLocksTest, ClosingReleasesRecordAndTableLocks) {
  Other->LockRecord(8);
  Other->CloseTable();
  MineDb->LockRetryCount = 0;
  Mine->LockRecord(8);
  Mine->ReadUnlockTable();
  Mine->UnlockRecord(8);
  Other->OpenTable();
  Other->LockTable();
  Other->CloseTable();
  EXPECT_FALSE(Mine->LockTable());
}

TEST_P(TableLocksTest, RecordLockedByAnotherProcessIsRefused) {
  const std::string Where = Path();
  SecondProcess Child([&](SecondProcess& Self) {
    TScopedDataEngine ChildEngine;
    PrepareTestEngine(ChildEngine.Engine());
    TTestDirectory Db(Where);
    TDataTable* Table = Db.NewTable("t");
    Table->OpenTable();
    Table->LockRecord(3);
    Table->ReadUnlockTable();
    const bool Semaphore = Table->LockSemaphore(9);
    Self.Ready();
    Self.WaitRelease();
    return Semaphore;
  });
  ASSERT_TRUE(Child.WaitReady());
  MineDb->LockRetryCount = 1;
  EXPECT_EQ(ErrorCodeOf([&] { Mine->LockRecord(3); }), VORLEX_RECLOCKFAILED);
  EXPECT_FALSE(Mine->LockSemaphore(9));
  EXPECT_EQ(ErrorCodeOf([&] { Mine->LockTable(); }), VORLEX_LOCKED);
  Mine->LockRecord(4);
  Mine->ReadUnlockTable();
  EXPECT_EQ(Child.Finish(), 0);
  // The child's locks went with it.
  Mine->UnlockRecord(4);
  Mine->LockRecord(3);
  EXPECT_TRUE(Mine->LockSemaphore(9));
}

INSTANTIATE_TEST_SUITE_P(Places, TableLocksTest, AllTempPlaces, TempPlaceTestName);

}  // namespace
}  // namespace vorlex::testing
