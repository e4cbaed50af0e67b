// Transactions of a database over a second process: what other processes
// can do and see while a transaction runs, commit, rollback, restricted
// transactions and their lock order, and the failure roads.
#include <cerrno>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex::testing {
namespace {

// Runs a TDataDirectory in this process against helper processes that open the same database, and
// compares what both sides see. The tests change a table's last autoincrement value, which lands
// in the data header without a record being written, and then read it from outside.
// AskOtherProcess runs one question and returns its answer; HoldInOtherProcess keeps a lock alive
// until Finish. Lock state is checked directly on byte ranges of the lock file.
// RestrictedTransactionTest adds three tables with known slots, so that single transaction bytes
// can be named.
class TransactionTest : public DatabaseTest {
 protected:
  // The last autoincrement value that another process reads from Table's
  // data header; -1 when it cannot open the table.
  int AutoIncSeenElsewhere(const std::string& Table) {
    const std::string Where = Path();
    int Seen = -1;
    // AskOtherProcess gives back only a bool, so the value itself travels through a pipe whose
    // descriptors the other process must inherit.
    int Pipe[2];
    if (::pipe(Pipe) != 0) return -1;
    const bool Ok = AskOtherProcess([&](TDataDirectory& Database) {
      TDataTable* Opened = OpenForCursor(Database, Table);
      const std::int32_t Value = Opened->GetLastAutoIncID();
      CloseForCursor(Database, Opened);
      return ::write(Pipe[1], &Value, sizeof Value) == sizeof Value;
    });
    std::int32_t Value = -1;
    // The read is tried only after a successful answer. This process still holds the write end
    // open, so reading an empty pipe would block instead of reporting end of file.
    if (Ok && ::read(Pipe[0], &Value, sizeof Value) == sizeof Value) Seen = Value;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    return Seen;
  }

  // Whether another process can start a transaction over the whole
  // database (true) or is refused with 10229 (false).
  bool OtherProcessCanStart() {
    return AskOtherProcess([](TDataDirectory& Database) {
      // A refused start throws, so the return is reached only when both the start and the commit
      // went through. The commit also gives the locks back before the answer is used.
      Database.StartTransaction(false);
      Database.CommitTransaction();
      return true;
    });
  }

  // A header change of the kind a cursor's write makes: written at once
  // outside a transaction, held in memory inside one.
  static void ChangeAutoInc(TDataTable* Table, std::int32_t Value) {
    Table->SetLastAutoIncID(Value);
    Table->FlushBuffers({.ForceDataHeader = true});
  }

  // A database-wide transaction covers the range of MaxTables bytes, while a restricted one takes
  // single bytes of it by slot, so the two kinds exclude each other.
  bool DatabaseTransLockHeld() const {
    return RangeLocked(LockFileName(), AllTransLocksStart(Engine->Engine()),
                       Engine->Engine().Limits().MaxTables);
  }
};

TEST_F(TransactionTest, DatabaseWideTransactionKeepsOtherWritersOutUntilCommit) {
  MakeTable("alpha");
  MakeTable("beta");
  MakeTable("gamma");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->StartTransaction(false);
  ASSERT_TRUE(Database->InTransaction);
  EXPECT_FALSE(Database->RestrictedTransaction);
  EXPECT_TRUE(Alpha->InTransaction());
  EXPECT_TRUE(DatabaseTransLockHeld());
  EXPECT_FALSE(OtherProcessCanStart());

  // A second start changes nothing: the transaction stays database-wide.
  const std::vector<std::string> List{"alpha"};
  Database->StartTransaction(false, &List);
  EXPECT_FALSE(Database->RestrictedTransaction);

  // Tables opened now join, except for a result set.
  TDataTable* Beta = OpenForCursor(*Database, "beta");
  // A result set stays outside the transaction, and its close at the end of the test carries the
  // same IsResultSet option as its opening.
  TDataTable* Gamma = Database->OpenDataTable("gamma", "", {.IsResultSet = true});
  EXPECT_TRUE(Beta->InTransaction());
  EXPECT_FALSE(Gamma->InTransaction());

  Database->CommitTransaction();
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_FALSE(Alpha->InTransaction());
  EXPECT_FALSE(Beta->InTransaction());
  EXPECT_FALSE(DatabaseTransLockHeld());
  EXPECT_TRUE(OtherProcessCanStart());
  for (TDataTable* Table : {Alpha, Beta}) CloseForCursor(*Database, Table);
  Database->CloseDataTable(Gamma, {.IsResultSet = true});
}

TEST_F(TransactionTest, ChangesAppearElsewhereOnlyAtCommit) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  // A new table starts at 0. The helper can open and read alpha during the transaction, and it
  // gets the old header because 42 exists only in this process's buffers.
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 0);
  Database->CommitTransaction();
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
  CloseForCursor(*Database, Alpha);
}

TEST_F(TransactionTest, RollbackDropsChangesAndRereadsTheHeaders) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  // This change is written before the transaction, so the rollback has to bring back 7. A rollback
  // that merely cleared the header would show 0, and one that kept the buffers would show 42.
  ChangeAutoInc(Alpha, 7);
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  Database->RollbackTransaction(false);
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_EQ(Alpha->GetLastAutoIncID(), 7);
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 7);
  EXPECT_FALSE(DatabaseTransLockHeld());
  CloseForCursor(*Database, Alpha);
}

TEST_F(TransactionTest, TablesOfATransactionStayRegisteredUntilItEnds) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  // The cursor's close takes away the last use of alpha, yet the object must remain in Tables
  // because it still holds the unwritten 42. Freeing it here would lose the change.
  CloseForCursor(*Database, Alpha);
  ASSERT_EQ(Database->Tables, std::vector<TDataTable*>{Alpha});
  EXPECT_TRUE(Alpha->GetIsOpen());
  // Its buffers survive the cursor's close and are written at commit.
  Database->CommitTransaction();
  EXPECT_TRUE(Database->Tables.empty());
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
}

TEST_F(TransactionTest, CommitRefusedWhileAnotherProcessReadsKeepsTheTransaction) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  {
    // A reader elsewhere holds alpha's read region while the commit runs.
    auto Reader = HoldInOtherProcess([](TDataDirectory& Elsewhere) {
      TDataTable* Opened = OpenForCursor(Elsewhere, "alpha");
      // The lock is not released in the callback; it lasts until the helper process is finished. A
      // missing lock object yields false instead of a null access.
      return Opened->GetLocks() != nullptr && Opened->GetLocks()->ReadLock();
    });
    // Without this wait the commit could run before the reader has its lock and would then
    // succeed.
    ASSERT_TRUE(Reader->WaitReady());
    EXPECT_EQ(ErrorCodeOf([&] { Database->CommitTransaction(); }), VORLEX_TRANSLOCK);
    EXPECT_TRUE(Database->InTransaction);
    EXPECT_TRUE(Alpha->InTransaction());
    EXPECT_TRUE(DatabaseTransLockHeld());
    // Ending the reader gives its lock back. The retry below needs nothing else, since the refused
    // commit kept both the changes and the transaction locks.
    EXPECT_EQ(Reader->Finish(), 0);
  }
  Database->CommitTransaction();
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
  CloseForCursor(*Database, Alpha);
}

TEST_F(TransactionTest, CommitWithoutEndWritesAndKeepsTheTransactionOpen) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  Database->CommitTransaction({.ForceFlush = true, .End = false});
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
  EXPECT_TRUE(Database->InTransaction);
  EXPECT_TRUE(Alpha->InTransaction());
  EXPECT_TRUE(DatabaseTransLockHeld());

  // Changes after the intermediate commit still belong to the transaction.
  ChangeAutoInc(Alpha, 43);
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
  Database->RollbackTransaction(false);
  // The rollback returns to the last written state: 43 is dropped, but the 42 of the intermediate
  // commit is final and does not go back to 0.
  EXPECT_EQ(Alpha->GetLastAutoIncID(), 42);
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
  EXPECT_FALSE(DatabaseTransLockHeld());
  CloseForCursor(*Database, Alpha);
}

TEST_F(TransactionTest, FreeingTheDatabaseRollsBackItsTransaction) {
  MakeTable("alpha");
  {
    auto Database = OpenDatabase();
    TDataTable* Alpha = OpenForCursor(*Database, "alpha");
    Database->StartTransaction(false);
    ChangeAutoInc(Alpha, 42);
  }
  // The closing brace destroyed Database without a commit or rollback call. The old value and the
  // free lock range show that destruction took the rollback road.
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 0);
  EXPECT_FALSE(DatabaseTransLockHeld());
}

TEST_F(TransactionTest, CheckTransactionCommitsAnOpenTransaction) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->CheckTransaction();  // none open: nothing
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  Database->CheckTransaction();
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 42);
  CloseForCursor(*Database, Alpha);
}

class RestrictedTransactionTest : public TransactionTest {
 protected:
  void SetUp() override {
    TransactionTest::SetUp();
    MakeTable("alpha");
    MakeTable("zeta");
    MakeTable("other");
    Database = OpenDatabase();
    // Slots follow the order of first use: zeta 1, alpha 2, other 3.
    Zeta = OpenForCursor(*Database, "zeta");
    // Opening and closing at once is enough to give alpha slot 2; the number stays assigned
    // although no cursor keeps the table.
    CloseForCursor(*Database, OpenForCursor(*Database, "alpha"));
    Other = OpenForCursor(*Database, "other");
  }
  void TearDown() override {
    // The member would otherwise live until the fixture object is destroyed, after the base class
    // has already torn down. Zeta and Other point to tables of Database and are dead from here on.
    Database.reset();
    TransactionTest::TearDown();
  }

  std::unique_ptr<TDataDirectory> Database;
  TDataTable* Zeta = nullptr;
  TDataTable* Other = nullptr;
};

TEST_F(RestrictedTransactionTest, ListedTablesAreOpenedAndLockedInTableIdOrder) {
  ASSERT_NE(Zeta->GetLocks(), nullptr);
  ASSERT_NE(Other->GetLocks(), nullptr);
  ASSERT_EQ(Zeta->GetLocks()->Slot, 1);
  ASSERT_EQ(Other->GetLocks()->Slot, 3);
  // "alpha" is not registered; the list names it with path and extension.
  const std::vector<std::string> List{Path() + "alpha.dat", "ZETA"};
  Database->StartTransaction(false, &List);
  ASSERT_TRUE(Database->RestrictedTransaction);
  ASSERT_EQ(Database->TransactionTables.size(), 2u);
  TDataTable* Alpha = Database->TransactionTables[1];
  // The list names alpha first, and alphabetical order would agree, but slot 1 comes before slot
  // 2, so zeta is first. One common order keeps two processes with overlapping lists from each
  // holding a byte the other needs.
  EXPECT_EQ(Database->TransactionTables[0], Zeta);
  EXPECT_EQ(Alpha->GetTableName(), "alpha");
  // The transaction opened alpha itself, so no cursor counts as a user; that is why the commit can
  // release it.
  EXPECT_EQ(Alpha->GetUseCount(), 0);
  EXPECT_TRUE(Alpha->InTransaction());
  EXPECT_FALSE(Other->InTransaction());
  EXPECT_TRUE(RangeLocked(LockFileName(), TransByte(1), 1));
  EXPECT_TRUE(RangeLocked(LockFileName(), TransByte(2), 1));
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(3), 1));

  // A table outside the list is written at once; a listed one at commit.
  ChangeAutoInc(Other, 5);
  ChangeAutoInc(Zeta, 6);
  EXPECT_EQ(AutoIncSeenElsewhere("other"), 5);
  EXPECT_EQ(AutoIncSeenElsewhere("zeta"), 0);
  // Tables opened later stay out of a restricted transaction.
  CloseForCursor(*Database, Other);
  Other = OpenForCursor(*Database, "other");
  EXPECT_FALSE(Other->InTransaction());

  Database->CommitTransaction();
  EXPECT_EQ(AutoIncSeenElsewhere("zeta"), 6);
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(1), 1));
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(2), 1));
  EXPECT_FALSE(Database->RestrictedTransaction);
  EXPECT_TRUE(Database->TransactionTables.empty());
  // The table the transaction opened is released with it.
  int Index = 0;
  EXPECT_FALSE(Database->FindDataTable("alpha", Index));
}

TEST_F(RestrictedTransactionTest, AFailedStartRollsBackTheTablesAlreadyStarted) {
  // Another process holds alpha's transaction byte (slot 2); zeta (slot 1)
  // is started first and must be given back.
  auto Holder = HoldInOtherProcess([](TDataDirectory& Elsewhere) {
    const std::vector<std::string> List{"alpha"};
    Elsewhere.StartTransaction(false, &List);
    return Elsewhere.InTransaction;
  });
  ASSERT_TRUE(Holder->WaitReady());
  const std::vector<std::string> List{"alpha", "zeta"};
  EXPECT_EQ(ErrorCodeOf([&] { Database->StartTransaction(false, &List); }), VORLEX_TRANSLOCK);
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_FALSE(Zeta->InTransaction());
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(1), 1));
  // Nor can a database-wide transaction start while the byte is held.
  EXPECT_EQ(ErrorCodeOf([&] { Database->StartTransaction(false); }), VORLEX_TRANSLOCK);
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_FALSE(Zeta->InTransaction());
  EXPECT_EQ(Holder->Finish(), 0);

  // The same list now succeeds, which shows that neither failed start left a lock or a half-open
  // state behind.
  Database->StartTransaction(false, &List);
  EXPECT_TRUE(Database->InTransaction);
  Database->RollbackTransaction(false);
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(1), 1));
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(2), 1));
}

TEST_F(RestrictedTransactionTest, CommitWithoutEndKeepsTheListedTablesInTheTransaction) {
  const std::vector<std::string> List{"zeta"};
  Database->StartTransaction(false, &List);
  ChangeAutoInc(Zeta, 6);
  Database->CommitTransaction({.End = false});
  EXPECT_EQ(AutoIncSeenElsewhere("zeta"), 6);
  EXPECT_TRUE(Database->RestrictedTransaction);
  EXPECT_TRUE(Zeta->InTransaction());
  EXPECT_TRUE(RangeLocked(LockFileName(), TransByte(1), 1));
  ChangeAutoInc(Zeta, 7);
  EXPECT_EQ(AutoIncSeenElsewhere("zeta"), 6);
  Database->CommitTransaction();
  EXPECT_EQ(AutoIncSeenElsewhere("zeta"), 7);
  EXPECT_FALSE(Zeta->InTransaction());
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(1), 1));
}

TEST_F(RestrictedTransactionTest, AListNamingAMissingTableStartsNothing) {
  const std::vector<std::string> List{"alpha", "missing", "zeta"};
  EXPECT_EQ(ErrorCodeOf([&] { Database->StartTransaction(false, &List); }), VORLEX_OSENOENT);
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_FALSE(Database->RestrictedTransaction);
  EXPECT_FALSE(Zeta->InTransaction());
  // The table opened for the list is not left behind.
  int Index = 0;
  EXPECT_FALSE(Database->FindDataTable("alpha", Index));
  EXPECT_FALSE(RangeLocked(LockFileName(), TransByte(1), 1));
}

TEST_F(TransactionTest, AFailedCommitKeepsTheTransactionForTheCallerToRollBack) {
  MakeTable("alpha");
  auto Database = OpenDatabase();
  TDataTable* Alpha = OpenForCursor(*Database, "alpha");
  Database->StartTransaction(false);
  ChangeAutoInc(Alpha, 42);
  {
    // Leaving the scope disarms the injection, so the rollback and the helper's check below run
    // with working writes.
    OSFailureInjection::Scope Disarm;
    // From the first call on, each OSFileWrite fails with ENOSPC, so a retry inside the commit
    // cannot get past it.
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
    EXPECT_NE(ErrorCodeOf([&] { Database->CommitTransaction({.ForceFlush = true}); }), 0);
  }
  EXPECT_TRUE(Database->InTransaction);
  EXPECT_TRUE(DatabaseTransLockHeld());
  Database->RollbackTransaction(false);
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_FALSE(DatabaseTransLockHeld());
  EXPECT_EQ(Alpha->GetLastAutoIncID(), 0);
  EXPECT_EQ(AutoIncSeenElsewhere("alpha"), 0);
  CloseForCursor(*Database, Alpha);
}

}  // namespace
}  // namespace vorlex::testing
