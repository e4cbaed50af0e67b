// Record, table and semaphore locks between two processes as cursors take
// them, and the locks an exclusive cursor does without.
#include "tests/engine/cursor/navigation/navigation_fixture.h"

namespace vorlex::testing {
namespace {

// Opens "Items" in the other process's database and runs Body on it.
bool WithOtherCursor(TDataDirectory& Own, const std::function<bool(TDataCursor&)>& Body,
                     bool Exclusive = false) {
  TDataCursor Theirs(&Own, false);
  Theirs.SetTableName("Items");
  Theirs.Flags().Exclusive = Exclusive;
  Theirs.OpenCursor();
  return Body(Theirs);
}

// Answers the code of the engine error Body raised, or 0 when it raised none, so a test can
// compare success and failure alike.
std::uint16_t CodeOf(const std::function<void()>& Body) {
  const auto Error = ErrorOf(Body);
  return Error ? Error->ErrorCode : 0;
}

TEST_F(NavigationTest, LocksConflictBetweenProcessesAndFreeWhenReleased) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  // The other process also locks slot Locked + 1 below, so the record Mine stands on must not be
  // the last one.
  for (int i = 0; i < 4; ++i) Insert(Writer, i);
  for (bool Strict : {false, true}) {
    SCOPED_TRACE(Strict);
    Session->SetStrictChangeDetection(Strict);
    TDataCursor& Mine = OpenItems();
    ASSERT_TRUE(Mine.SetToRecordNumber(2));
    // Record number 0 stands for the current record: the lock taken here is the one the other
    // process meets on slot Locked.
    Mine.LockRecord(0);
    EXPECT_TRUE(Mine.RecordIsLocked());
    // Locks are not counted. A second lock on the same record is refused even to its holder, and
    // one unlock frees it.
    EXPECT_EQ(CodeOf([&] { Mine.LockRecord(0); }), VORLEX_RECLOCKFAILED);
    ASSERT_TRUE(Mine.LockSemaphore(5));
    const std::int32_t Locked = Mine.GetPhysicalRecordNumber();
    EXPECT_TRUE(AskOtherProcess([&](TDataDirectory& Own) {
      // Only one bool comes back from the other process, so its checks are gathered in Ok instead
      // of being expected one by one.
      return WithOtherCursor(Own, [&](TDataCursor& Theirs) {
        bool Ok = CodeOf([&] { Theirs.LockRecord(Locked); }) == VORLEX_RECLOCKFAILED;
        Theirs.LockRecord(Locked + 1);  // another record is free
        Theirs.UnlockRecord(Locked + 1);
        Ok = Ok && CodeOf([&] { Theirs.LockTable(); }) == VORLEX_LOCKED;
        Ok = Ok && !Theirs.LockSemaphore(5) && Theirs.LockSemaphore(6);
        // A number outside the range gets false, the same answer as a semaphore someone else
        // holds, and no error.
        Ok = Ok && !Theirs.LockSemaphore(0) && !Theirs.LockSemaphore(1025);
        // An exclusive open needs the table to itself.
        TDataCursor Alone(&Own, false);
        Alone.SetTableName("Items");
        Alone.Flags().Exclusive = true;
        Ok = Ok && ErrorOf([&] { Alone.OpenCursor(); }).has_value();
        return Ok;
      });
    }));
    Mine.UnlockRecord(Locked);
    EXPECT_FALSE(Mine.RecordIsLocked());
    EXPECT_EQ(CodeOf([&] { Mine.UnlockRecord(Locked); }), VORLEX_UNLOCKFAILED);
    // Semaphore 5 must be free before the next process asks for it: its success there shows that a
    // table lock leaves semaphores alone.
    EXPECT_TRUE(Mine.UnlockSemaphore(5));
    // The record lock had to go first, because a session's own record lock also blocks its table
    // lock.
    Mine.LockTable();
    EXPECT_TRUE(Mine.TableIsLocked());
    EXPECT_TRUE(AskOtherProcess([&](TDataDirectory& Own) {
      return WithOtherCursor(Own, [&](TDataCursor& Theirs) {
        return CodeOf([&] { Theirs.LockRecord(Locked); }) == VORLEX_RECLOCKFAILED &&
               CodeOf([&] { Theirs.LockTable(); }) == VORLEX_LOCKED && Theirs.LockSemaphore(5);
      });
    }));
    Mine.UnlockTable();
    // Everything is free again for the other process.
    EXPECT_TRUE(AskOtherProcess([&](TDataDirectory& Own) {
      return WithOtherCursor(Own, [&](TDataCursor& Theirs) {
        Theirs.LockRecord(Locked);
        // A session holding a record lock cannot take the table lock.
        const bool Refused = CodeOf([&] { Theirs.LockTable(); }) == VORLEX_LOCKED;
        Theirs.UnlockRecord(Locked);
        Theirs.LockTable();
        if (!Refused) return false;
        return Theirs.TableIsLocked();
      });
    }));
    // Drops Mine, so the next round opens its cursor under the other detection mode.
    Cursors.pop_back();
  }
}

TEST_F(NavigationTest, ExclusiveCursorsTakeNoTableLocksButSemaphores) {
  MakeItems();
  TDataCursor& Cursor = OpenItems(true);
  Insert(Cursor, 1);
  Cursor.SetToBegin();
  Cursor.GetNextRecord(nullptr);
  // A shared cursor would get an error for the second lock on one record and for unlocking a
  // record it never locked. Here the four calls together must raise nothing.
  EXPECT_EQ(CodeOf([&] {
              Cursor.LockTable();
              Cursor.LockRecord(0);
              Cursor.LockRecord(0);
              Cursor.UnlockRecord(7);
            }),
            0);
  // LockTable succeeded above without locking anything.
  EXPECT_FALSE(Cursor.TableIsLocked());
  EXPECT_TRUE(Cursor.LockSemaphore(1));
  EXPECT_FALSE(Cursor.LockSemaphore(0));
  EXPECT_GT(Cursor.GetTableSize(), 0);
  Cursor.CloseCursor(false);
  EXPECT_EQ(Cursor.GetTableSize(), 0);
}

}  // namespace
}  // namespace vorlex::testing
