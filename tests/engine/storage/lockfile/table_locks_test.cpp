// Read, write and transaction locks of tables and of the whole database,
// between two database objects of one process and between two processes.
#include <cerrno>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/lockfile/lock_file_fixture.h"

namespace vorlex::testing {
namespace {

// What one database object holds while the other one asks.
enum class THeld { Read, WriteWithTrans, WriteInTransaction, Trans, DatabaseTrans, DatabaseWrite };
// What the other one asks for.
enum class TAsk { Read, WriteWithTrans, WriteWithoutTrans, Trans, DatabaseTrans, DatabaseWrite };

// One row of the conflict table: Held is taken through one database object, then Ask is tried
// through another. Both the one-process and the two-process test walk the same rows, so a row
// added here is checked in both settings.
struct TConflictCase {
  THeld Held;
  TAsk Ask;
  int Expected;  // 0 = granted, else the error code
};

// Not every pair of Held and Ask has a row. The code belongs to the lock asked for, not to the one
// in the way: a held read lock refuses a table write with VORLEX_WRITELOCK. A refused
// database-wide write lock reports VORLEX_TRANSLOCK, however. DatabaseWrite held alone still
// grants Trans, because it does not cover the transaction bytes.
const TConflictCase ConflictCases[] = {
    {THeld::Read, TAsk::Read, 0},
    {THeld::Read, TAsk::WriteWithTrans, VORLEX_WRITELOCK},
    {THeld::Read, TAsk::Trans, 0},
    {THeld::Read, TAsk::DatabaseTrans, 0},
    {THeld::Read, TAsk::DatabaseWrite, VORLEX_TRANSLOCK},
    {THeld::WriteWithTrans, TAsk::Read, VORLEX_READLOCK},
    {THeld::WriteWithTrans, TAsk::WriteWithTrans, VORLEX_WRITELOCK},
    {THeld::WriteWithTrans, TAsk::Trans, VORLEX_TRANSLOCK},
    {THeld::WriteWithTrans, TAsk::DatabaseTrans, VORLEX_TRANSLOCK},
    // Inside a transaction the writer holds its region and its transaction byte.
    {THeld::WriteInTransaction, TAsk::Read, VORLEX_READLOCK},
    {THeld::WriteInTransaction, TAsk::Trans, VORLEX_TRANSLOCK},
    // A transaction keeps other writers out and lets readers in.
    {THeld::Trans, TAsk::Read, 0},
    {THeld::Trans, TAsk::WriteWithTrans, VORLEX_WRITELOCK},
    {THeld::Trans, TAsk::WriteWithoutTrans, 0},
    {THeld::Trans, TAsk::Trans, VORLEX_TRANSLOCK},
    {THeld::Trans, TAsk::DatabaseTrans, VORLEX_TRANSLOCK},
    {THeld::DatabaseTrans, TAsk::Read, 0},
    {THeld::DatabaseTrans, TAsk::WriteWithTrans, VORLEX_WRITELOCK},
    {THeld::DatabaseTrans, TAsk::Trans, VORLEX_TRANSLOCK},
    {THeld::DatabaseWrite, TAsk::Read, VORLEX_READLOCK},
    {THeld::DatabaseWrite, TAsk::WriteWithoutTrans, VORLEX_WRITELOCK},
    {THeld::DatabaseWrite, TAsk::Trans, 0},
};

// Takes the lock a row names, through Table for the table locks and through Db for the
// database-wide ones. A failed ASSERT leaves only this helper, so the calling test goes on with
// its next statement.
void Hold(TOpenedLocks& Db, TDataTableLocks& Table, THeld Held) {
  switch (Held) {
    case THeld::Read:
      ASSERT_TRUE(Table.ReadLock());
      break;
    case THeld::WriteWithTrans:
      ASSERT_TRUE(Table.WriteLock(true));
      break;
    case THeld::WriteInTransaction:
      ASSERT_TRUE(Table.TransLock());
      // Inside a transaction WriteLock(false) takes the write lock and still answers false, so
      // false is the expected result here and not a refusal. A refusal would be raised as an
      // error.
      ASSERT_FALSE(Table.WriteLock(false));
      break;
    case THeld::Trans:
      ASSERT_TRUE(Table.TransLock());
      break;
    case THeld::DatabaseTrans:
      // The database-wide calls are made without looking at an answer; a lock that cannot be had
      // raises an error and so ends the test.
      Db->TransLockDataDirectory();
      break;
    case THeld::DatabaseWrite:
      Db->TransWriteLockDataDirectory();
      break;
  }
}

// Undoes Hold for the same row. Each unlock passes the flag its lock was taken with, so that
// HeldLocks comes back to 0.
void Release(TOpenedLocks& Db, TDataTableLocks& Table, THeld Held) {
  switch (Held) {
    case THeld::Read:
      Table.ReadUnlock();
      break;
    case THeld::WriteWithTrans:
      Table.WriteUnlock(true);
      break;
    case THeld::WriteInTransaction:
      // WriteUnlock(false) gives back the write lock alone and keeps the transaction bit, which is
      // why TransUnlock has to follow.
      Table.WriteUnlock(false);
      Table.TransUnlock();
      break;
    case THeld::Trans:
      Table.TransUnlock();
      break;
    case THeld::DatabaseTrans:
      Db->TransUnlockDataDirectory();
      break;
    case THeld::DatabaseWrite:
      Db->TransWriteUnlockDataDirectory();
      break;
  }
}

// Asks, then releases what was granted; the error code or 0.
int Ask(TOpenedLocks& Db, TDataTableLocks& Table, TAsk Asked) {
  // A refused lock raises before the unlock on the next line is reached, so a refusal never runs
  // the matching unlock. The bool the lock calls return is ignored, since false does not mean
  // refused.
  return ErrorCodeOf([&] {
    switch (Asked) {
      case TAsk::Read:
        Table.ReadLock();
        Table.ReadUnlock();
        break;
      case TAsk::WriteWithTrans:
      case TAsk::WriteWithoutTrans: {
        // The same flag must go to the lock and the unlock. With true the transaction byte is
        // taken and released along with the write lock; with false it is left out of both calls.
        const bool WithTrans = Asked == TAsk::WriteWithTrans;
        Table.WriteLock(WithTrans);
        Table.WriteUnlock(WithTrans);
        break;
      }
      case TAsk::Trans:
        Table.TransLock();
        Table.TransUnlock();
        break;
      case TAsk::DatabaseTrans:
        Db->TransLockDataDirectory();
        Db->TransUnlockDataDirectory();
        break;
      case TAsk::DatabaseWrite:
        Db->TransWriteLockDataDirectory();
        Db->TransWriteUnlockDataDirectory();
        break;
    }
  });
}

// Runs each test once for every place in AllTempPlaces, with data files for the two tables "first"
// and "second" made before the test body starts.
class TableLocksTest : public PlacedLockFileTest {
 protected:
  void SetUp() override {
    LockFileTest::SetUp();
    MakeDataFile("first");
    MakeDataFile("second");
  }
};

// Each row gets two new database objects, so a lock left over from one row cannot decide the next.
// Both sides add the same table name and therefore meet on the same slot of the shared list.
TEST_P(TableLocksTest, TwoSessionsOfOneProcessExcludeEachOther) {
  for (const TConflictCase& Case : ConflictCases) {
    SCOPED_TRACE(::testing::Message() << "held " << static_cast<int>(Case.Held) << ", asked "
                                      << static_cast<int>(Case.Ask));
    auto Holder = OpenDatabase();
    auto Asker = OpenDatabase();
    // The entries are added before Hold runs, so a database-wide lock finds an entry to mark and
    // the HeldLocks check after Release covers those rows too.
    TDataTableLocks* Held = (*Holder)->AddDataTable("first");
    TDataTableLocks* Asked = (*Asker)->AddDataTable("first");
    Hold(*Holder, *Held, Case.Held);
    EXPECT_EQ(Ask(*Asker, *Asked, Case.Ask), Case.Expected);
    Release(*Holder, *Held, Case.Held);
    // Holds for database-wide rows as well: they set bits in every entry while held, and their
    // unlocks must clear them again.
    EXPECT_EQ(Held->HeldLocks, 0);
    // Released, everything is granted again; the other table never conflicts.
    EXPECT_EQ(Ask(*Asker, *Asked, Case.Ask), 0);
  }
}

// One holder serves all rows here, so each row relies on the Release of the row before it. The
// asking side runs in the other engine and reports back a single bool, true when both the expected
// code came out and the second table was as free as it should be.
TEST_P(TableLocksTest, TwoProcessesExcludeEachOther) {
  auto Holder = OpenDatabase();
  TDataTableLocks* Held = (*Holder)->AddDataTable("first");
  for (const TConflictCase& Case : ConflictCases) {
    SCOPED_TRACE(::testing::Message() << "held " << static_cast<int>(Case.Held) << ", asked "
                                      << static_cast<int>(Case.Ask));
    Hold(*Holder, *Held, Case.Held);
    const TAsk Asked = Case.Ask;
    const int Expected = Case.Expected;
    EXPECT_TRUE(InOtherEngine([&](TOpenedLocks& Other) {
      TDataTableLocks* Table = Other->AddDataTable("first");
      TDataTableLocks* Unrelated = Other->AddDataTable("second");
      // A table lock must not reach the slot of "second", so a write lock on it has to be granted.
      // The two database-wide rows skip this question, because those locks cover every table; the
      // || stops before Ask is called.
      const bool UnrelatedFree = Case.Held == THeld::DatabaseTrans ||
                                 Case.Held == THeld::DatabaseWrite ||
                                 Ask(Other, *Unrelated, TAsk::WriteWithTrans) == 0;
      return Ask(Other, *Table, Asked) == Expected && UnrelatedFree;
    }));
    Release(*Holder, *Held, Case.Held);
  }
}

// Follows HeldLocks through one session. The bool answers tell whether a call began something new:
// true for the first lock, false when a lock is already held that covers the request or when the
// write happens inside a transaction.
TEST_P(TableLocksTest, HeldBitsDecideWhatALockCallDoes) {
  auto Db = OpenDatabase();
  TDataTableLocks* Table = (*Db)->AddDataTable("first");

  // Outside a transaction the write lock takes the transaction byte too.
  EXPECT_TRUE(Table->WriteLock(true));
  EXPECT_EQ(Table->HeldLocks, HeldWriteLock | HeldTransLock);
  // Locks are not counted. The second WriteLock(true) answers false and adds nothing, so the
  // single WriteUnlock(true) below is enough to clear everything.
  EXPECT_FALSE(Table->WriteLock(true));
  // The session's own write lock already covers reading. No read bit is added, or HeldLocks would
  // not be 0 after the write unlock.
  EXPECT_FALSE(Table->ReadLock());
  Table->WriteUnlock(true);
  EXPECT_EQ(Table->HeldLocks, 0);

  // Inside one it answers false and leaves the transaction bit alone.
  EXPECT_TRUE(Table->TransLock());
  EXPECT_FALSE(Table->TransLock());
  // A transaction also stands in for the read lock of its own session: the answer is false, and
  // the exact comparison of HeldLocks two lines down shows that no read bit was set.
  EXPECT_FALSE(Table->ReadLock());
  EXPECT_FALSE(Table->WriteLock(false));
  EXPECT_EQ(Table->HeldLocks, HeldWriteLock | HeldTransLock);
  Table->WriteUnlock(false);
  EXPECT_EQ(Table->HeldLocks, HeldTransLock);
  // A commit releases the write lock and the transaction byte in one call.
  EXPECT_FALSE(Table->WriteLock(false));
  Table->WriteUnlock(true);
  EXPECT_EQ(Table->HeldLocks, 0);

  // Unlocks of what is not held do nothing.
  EXPECT_NO_THROW(Table->ReadUnlock());
  EXPECT_NO_THROW(Table->WriteUnlock(true));
  EXPECT_NO_THROW(Table->TransUnlock());

  // Database-wide locks mark every entry and unmark them again.
  TDataTableLocks* Other = (*Db)->AddDataTable("second");
  (*Db)->TransLockDataDirectory();
  (*Db)->TransWriteLockDataDirectory();
  EXPECT_EQ(Table->HeldLocks, HeldWriteLock | HeldTransLock);
  EXPECT_EQ(Other->HeldLocks, HeldWriteLock | HeldTransLock);
  (*Db)->TransWriteUnlockDataDirectory();
  (*Db)->TransUnlockDataDirectory();
  // The two masks are joined with |, so the result is 0 only if neither entry kept a bit.
  EXPECT_EQ(Table->HeldLocks | Other->HeldLocks, 0);
}

// WriteLock(true) works in two steps, first the transaction byte and then the write region. When a
// reader blocks the second step, the first must be undone, or the table would stay closed to
// transactions with nobody holding one.
TEST_P(TableLocksTest, WriteLockRefusedAfterTheTransactionByteGivesTheByteBack) {
  auto Db = OpenDatabase();
  auto Reader = OpenDatabase();
  TDataTableLocks* Table = (*Db)->AddDataTable("first");
  TDataTableLocks* Reading = (*Reader)->AddDataTable("first");
  ASSERT_TRUE(Reading->ReadLock());
  // The code is VORLEX_WRITELOCK and not VORLEX_TRANSLOCK, which shows that the transaction step
  // passed and the region was what the reader refused.
  EXPECT_EQ(ErrorCodeOf([&] { Table->WriteLock(true); }), VORLEX_WRITELOCK);
  EXPECT_EQ(Table->HeldLocks, 0);
  // The transaction byte is free again for anyone.
  EXPECT_TRUE(Reading->TransLock());
  Reading->TransUnlock();
  Reading->ReadUnlock();
}

// The entry in slot 4096 shares bytes with the database-wide ranges and carries the held bits
// those locks set in it. Its own unlock calls would therefore seem to have something to release,
// and must still leave the database-wide locks in place.
TEST_P(TableLocksTest, EntryUnlocksNeverFreeTheDatabaseWideLocks) {
  // The database-wide ranges start at the bytes of slot 4096.
  std::vector<std::string> Names;
  for (int I = 1; I <= 4096; ++I) Names.push_back("t" + std::to_string(I));
  // The list is written straight into the lock file, which gives 4096 entries without 4096 calls
  // of AddDataTable; opening a database then reads it.
  WriteText(LockFileName(), ListImage(1, Names));
  auto Db = OpenDatabase();
  auto Other = OpenDatabase();
  TDataTableLocks* Last = (*Db)->Tables.back().get();
  // Slots count from 1 in list order, so t4096 is at index 4095 with slot 4096. The rest of the
  // test has no meaning for another slot, hence the ASSERT.
  ASSERT_EQ(Last->Slot, 4096);
  (*Db)->TransLockDataDirectory();
  (*Db)->TransWriteLockDataDirectory();
  Last->TransUnlock();
  Last->WriteUnlock(true);
  // A second database object asks, since HeldLocks of the first shows only what that object
  // believes it holds.
  EXPECT_EQ(Ask(*Other, *(*Other)->Tables.back(), TAsk::Trans), VORLEX_TRANSLOCK);
  // Tables[0] lies at the other end of the list: the database-wide write lock must still cover the
  // first slot, not just the bytes it has in common with the last.
  EXPECT_EQ(Ask(*Other, *(*Other)->Tables[0], TAsk::Read), VORLEX_READLOCK);
  (*Db)->TransWriteUnlockDataDirectory();
  (*Db)->TransUnlockDataDirectory();
  EXPECT_EQ(Ask(*Other, *(*Other)->Tables.back(), TAsk::Trans), 0);
  // Without the database lock, its unlock is refused and frees nothing.
  ASSERT_TRUE(Last->TransLock());
  EXPECT_EQ(ErrorCodeOf([&] { (*Db)->TransUnlockDataDirectory(); }), VORLEX_TRANSUNLOCK);
  // The entry's own lock has to survive the refused database unlock, although both concern the
  // same bytes.
  EXPECT_EQ(Ask(*Other, *(*Other)->Tables.back(), TAsk::Trans), VORLEX_TRANSLOCK);
}

// Each row sets up a conflict, tries the lock, and compares the error code and the number of
// pauses. The unlock rows have no conflict; they release what was never taken and must fail
// without waiting.
TEST_P(TableLocksTest, ExhaustedRetriesGiveTheirCodesAfterEveryTry) {
  TDataEngine& Settings = Engine->Engine();
  // The three counts differ, so the number of pauses tells which setting a lock call followed. The
  // database-wide write lock, for example, pauses 5 times like a table write, although its error
  // is VORLEX_TRANSLOCK.
  Settings.MutableTableSettings().TableReadLockRetryCount = 7;
  Settings.MutableTableSettings().TableWriteLockRetryCount = 5;
  Settings.MutableTableSettings().TableTransLockRetryCount = 3;
  auto Holder = OpenDatabase();
  auto Asker = OpenDatabase();
  TDataTableLocks* Held = (*Holder)->AddDataTable("first");
  TDataTableLocks* Asked = (*Asker)->AddDataTable("first");

  // Hold and Release run on the holder's side around Try, which runs on the asker's side and must
  // raise Code. Pauses is the full retry count, or 0 where retrying is not expected.
  struct TRetryCase {
    const char* Name;
    std::function<void()> Hold, Try, Release;
    int Code;
    std::uint32_t Pauses;
  };
  // The table write row passes false so that only the write region is in play and no transaction
  // byte. The lock file rows do not follow the three settings above: they give up after 32768
  // pauses.
  const TRetryCase Cases[] = {
      {"table read", [&] { Held->WriteLock(true); }, [&] { Asked->ReadLock(); },
       [&] { Held->WriteUnlock(true); }, VORLEX_READLOCK, 7},
      {"table write", [&] { Held->ReadLock(); }, [&] { Asked->WriteLock(false); },
       [&] { Held->ReadUnlock(); }, VORLEX_WRITELOCK, 5},
      {"table trans", [&] { Held->TransLock(); }, [&] { Asked->TransLock(); },
       [&] { Held->TransUnlock(); }, VORLEX_TRANSLOCK, 3},
      {"database trans", [&] { Held->TransLock(); }, [&] { (*Asker)->TransLockDataDirectory(); },
       [&] { Held->TransUnlock(); }, VORLEX_TRANSLOCK, 3},
      {"database write", [&] { Held->ReadLock(); },
       [&] { (*Asker)->TransWriteLockDataDirectory(); }, [&] { Held->ReadUnlock(); },
       VORLEX_TRANSLOCK, 5},
      {"lock file read", [&] { (*Holder)->WriteLockFile(); }, [&] { (*Asker)->ReadLockFile(); },
       [&] { (*Holder)->WriteUnlockFile(); }, VORLEX_LOCKREADLOCK, 32768},
      {"lock file write", [&] { (*Holder)->ReadLockFile(); }, [&] { (*Asker)->WriteLockFile(); },
       [&] { (*Holder)->ReadUnlockFile(); }, VORLEX_LOCKWRITELOCK, 32768},
      {"lock file unread", [] {}, [&] { (*Asker)->ReadUnlockFile(); }, [] {}, VORLEX_LOCKREADUNLOCK,
       0},
      {"lock file unwrite", [] {}, [&] { (*Asker)->WriteUnlockFile(); }, [] {},
       VORLEX_LOCKWRITEUNLOCK, 0},
      {"database untrans", [] {}, [&] { (*Asker)->TransUnlockDataDirectory(); }, [] {},
       VORLEX_TRANSUNLOCK, 0},
      {"database unwrite", [] {}, [&] { (*Asker)->TransWriteUnlockDataDirectory(); }, [] {},
       VORLEX_TRANSUNLOCK, 0},
  };
  for (const TRetryCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Hold();
    // Reset after Hold and right before Try, so that only the pauses of the refused call are
    // counted.
    GPauseCount = 0;
    try {
      Case.Try();
      ADD_FAILURE() << "no error";
    } catch (const EVORLEXEngineError& E) {
      EXPECT_EQ(E.ErrorCode, Case.Code);
      EXPECT_EQ(E.ErrorDatabaseName, Path());
    }
    EXPECT_EQ(GPauseCount, Case.Pauses);
    Case.Release();
    // A refused call must leave no bit behind, and that includes the database-wide ones, which
    // mark entries when they succeed.
    EXPECT_EQ(Asked->HeldLocks, 0);
  }
}

TEST_P(TableLocksTest, TableErrorsNameTheTable) {
  auto Holder = OpenDatabase();
  auto Asker = OpenDatabase();
  ASSERT_TRUE((*Holder)->AddDataTable("first")->WriteLock(true));
  try {
    (*Asker)->AddDataTable("first")->ReadLock();
    ADD_FAILURE() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_READLOCK);
    // A refusal on a table carries the table's name next to the database path, so the message can
    // say which table was locked.
    EXPECT_EQ(E.ErrorTableName, "first");
    EXPECT_EQ(E.ErrorDatabaseName, Path());
  }
}

// Eight readers hold the same table at once, each through its own database object, and the writer
// must be refused until the last of them has gone.
TEST_P(TableLocksTest, ReadersHoldDifferentBytesAndAWriterWaitsForAll) {
  auto Writer = OpenDatabase();
  // Held by pointer, so a growing vector does not move the database objects whose entries Tables
  // points to.
  std::vector<std::unique_ptr<TOpenedLocks>> Readers;
  std::vector<TDataTableLocks*> Tables;
  for (int I = 0; I < 8; ++I) {
    Readers.push_back(OpenDatabase());
    Tables.push_back((*Readers.back())->AddDataTable("first"));
    ASSERT_TRUE(Tables.back()->ReadLock());
    // The offset a reader picks has to stay within 1 to 65534; both ends of the range are allowed.
    EXPECT_GE(Tables.back()->ReadLockOffset, 1);
    EXPECT_LE(Tables.back()->ReadLockOffset, 65534);
  }
  TDataTableLocks* Writing = (*Writer)->AddDataTable("first");
  for (std::size_t I = 0; I < Tables.size(); ++I) {
    // Asked before each unlock: with I = 0 all eight readers are left, with I = 7 only the last
    // one. The write lock is granted only after the loop.
    EXPECT_EQ(ErrorCodeOf([&] { Writing->WriteLock(true); }), VORLEX_WRITELOCK) << I;
    Tables[I]->ReadUnlock();
  }
  EXPECT_TRUE(Writing->WriteLock(true));
}

TEST_P(TableLocksTest, ClosingADatabaseReleasesWhatItsEntriesHold) {
  auto Keeper = OpenDatabase();  // keeps the shared file object open
  auto Closing = OpenDatabase();
  ASSERT_TRUE((*Closing)->AddDataTable("first")->WriteLock(true));
  ASSERT_TRUE((*Closing)->AddDataTable("second")->TransLock());
  // Closes the database without a single unlock call; its destruction has to release the write
  // lock, the transaction byte that came with it and the transaction lock on "second".
  Closing.reset();
  TDataTableLocks* Table = (*Keeper)->AddDataTable("first");
  EXPECT_TRUE(Table->WriteLock(true));
  Table->WriteUnlock(true);
  // Granted only if no table's transaction byte is held by another session, so this covers
  // "second" as well.
  EXPECT_NO_THROW((*Keeper)->TransLockDataDirectory());
}

TEST_P(TableLocksTest, AFailedUnlockOnCloseStillReleasesTheOtherLocks) {
  // Declared before the databases and therefore destroyed after them.
  OSFailureInjection::Scope Disarm;
  auto Keeper = OpenDatabase();
  auto Closing = OpenDatabase();
  ASSERT_TRUE((*Closing)->AddDataTable("first")->WriteLock(true));
  // The region's unlock fails; the transaction byte is released all the same.
  OSFailureInjection::Arm("OSFileUnlock", 1, EIO);
  Closing.reset();
  // Asks for the transaction byte alone, because the region is the part whose unlock was made to
  // fail.
  EXPECT_EQ(Ask(*Keeper, *(*Keeper)->AddDataTable("first"), TAsk::Trans), 0);
}

TEST_P(TableLocksTest, AnUnlockOfTheLockFileRefusedOnceDoesNotStickForever) {
  OSFailureInjection::Scope Disarm;
  auto Db = OpenDatabase();
  // Adding a table writes the list under the lock file's write lock; its
  // unlock is refused once, and later adds must still take the lock.
  OSFailureInjection::Arm("OSFileUnlock", 1, EIO);
  EXPECT_EQ((*Db)->AddDataTable("first")->Slot, 1);
  EXPECT_EQ((*Db)->AddDataTable("second")->Slot, 2);
  auto Other = OpenDatabase();
  // Slot 3 shows that a new database object could take the lock file's lock and found both earlier
  // names in the list.
  EXPECT_EQ((*Other)->AddDataTable("third")->Slot, 3);
}

// Database objects in memory have no file on disk to meet on, yet they must see one list of tables
// and exclude each other like those with a directory.
TEST_P(TableLocksTest, InMemoryDatabaseSharesItsLockFileInTheProcess) {
  TOpenedLocks First("", true);
  TOpenedLocks Second("", true);
  EXPECT_FALSE(First->NoLocking);
  // The lock file is found in memory only; the second question looks for it on disk and must not
  // find it.
  EXPECT_TRUE(DataEngine().FileExists("vorlex.lck", true, false));
  EXPECT_FALSE(DataEngine().FileExists(LockFileName(), false, false));
  EXPECT_EQ(First->AddDataTable("alpha")->Slot, 1);
  EXPECT_EQ(Second->AddDataTable("beta")->Slot, 2);
  // "beta" was added through Second, so First has to find it in the shared list and take slot 2
  // instead of adding a third entry.
  EXPECT_EQ(First->AddDataTable("beta")->Slot, 2);

  // Adding a name already listed gives back its entry, so AddDataTable serves as a lookup here.
  TDataTableLocks* Reading = First->AddDataTable("alpha");
  TDataTableLocks* Writing = Second->AddDataTable("alpha");
  ASSERT_TRUE(Reading->ReadLock());
  EXPECT_EQ(Ask(Second, *Writing, TAsk::Read), 0);
  EXPECT_EQ(Ask(Second, *Writing, TAsk::WriteWithTrans), VORLEX_WRITELOCK);
  Reading->ReadUnlock();
  EXPECT_EQ(Ask(Second, *Writing, TAsk::WriteWithTrans), 0);

  // A third opener after both reads the list the memory file holds.
  TOpenedLocks Third("", true);
  ASSERT_EQ(Third->Tables.size(), 2u);
  EXPECT_EQ(Third->Tables[1]->TableName, "beta");
}

// The TEST_P bodies need this line to run at all; it supplies their parameter values and the names
// of the resulting tests.
INSTANTIATE_TEST_SUITE_P(Places, TableLocksTest, AllTempPlaces, TempPlaceTestName);

}  // namespace
}  // namespace vorlex::testing
