// Locks and changes between real processes: a process killed while it holds
// record, table and semaphore locks leaves nothing held; a conflict is
// reported only after the session's retries, about LockRetryCount times
// LockWaitTime; and another process's change shows at the next read that
// goes to the file, with and without strict change detection.
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "tests/engine/cursor/navigation/navigation_fixture.h"

namespace vorlex::testing {
namespace {

class ProcessLocksTest : public NavigationTest {
 protected:
  // A second process with a cursor on "Items" of its own: Take runs on it,
  // the process reports ready and holds what Take took until released;
  // then it dies by SIGKILL, closing and unlocking nothing.
  std::unique_ptr<SecondProcess> HoldUntilKilled(const std::function<bool(TDataCursor&)>& Take) {
    const std::string Where = Path();
    return std::make_unique<SecondProcess>([Where, Take](SecondProcess& Self) {
      TScopedDataEngine Other;
      PrepareEngine(Other.Engine());
      SetLockPauseFunction(&NoPause);
      TDataSession OtherSession(&Other.Engine());
      TDataDirectory Own(&OtherSession, "Other", Where);
      TDataCursor Theirs(&Own, false);
      Theirs.SetTableName("Items");
      Theirs.OpenCursor();
      if (!Take(Theirs)) return false;
      Self.Ready();
      Self.WaitRelease();
      ::kill(::getpid(), SIGKILL);
      return false;
    });
  }

  // Milliseconds Body takes.
  static double Elapsed(const std::function<void()>& Body) {
    const auto Start = std::chrono::steady_clock::now();
    Body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
        .count();
  }

  static std::uint16_t CodeOf(const std::function<void()>& Body) {
    const auto Error = ErrorOf(Body);
    return Error ? Error->ErrorCode : 0;
  }
};

constexpr std::int32_t Held = 2;  // the record slot the other process locks
constexpr std::int32_t Semaphore = 7;

TEST_F(ProcessLocksTest, AKilledHolderLeavesNoLockBehind) {
  MakeItems();
  TDataCursor& Mine = OpenItems();
  for (int i = 0; i < 4; ++i) Insert(Mine, i);
  struct TCase {
    const char* Name;
    bool Strict;
    bool TableLock;  // the other process holds the table lock, else a record lock
  };
  for (const TCase& Case : {TCase{"record", false, false}, TCase{"record, strict", true, false},
                            TCase{"table", false, true}, TCase{"table, strict", true, true}}) {
    SCOPED_TRACE(Case.Name);
    Session->SetStrictChangeDetection(Case.Strict);
    // Without retries a lock succeeds at its first try or not at all.
    Session->SetLockRetries(0);
    auto Holder = HoldUntilKilled([&](TDataCursor& Theirs) {
      if (Case.TableLock) {
        Theirs.LockTable();
      } else {
        Theirs.LockRecord(Held);
      }
      return Theirs.LockSemaphore(Semaphore);
    });
    ASSERT_TRUE(Holder->WaitReady());
    EXPECT_EQ(CodeOf([&] { Mine.LockRecord(Held); }), VORLEX_RECLOCKFAILED);
    EXPECT_EQ(CodeOf([&] { Mine.LockTable(); }), VORLEX_LOCKED);
    EXPECT_FALSE(Mine.LockSemaphore(Semaphore));
    // Killed, not finished: the status is not an exit code.
    EXPECT_EQ(Holder->Finish(), 128);

    ASSERT_EQ(CodeOf([&] { Mine.LockRecord(Held); }), 0);
    // Holding a record lock keeps no table read lock: another process
    // writes at its first try, and so does this one.
    EXPECT_TRUE(AskOtherProcess([](TDataDirectory& Own) {
      DataEngine().MutableTableSettings().TableWriteLockRetryCount = 0;
      TDataCursor Theirs(&Own, false);
      Theirs.SetTableName("Items");
      Theirs.OpenCursor();
      Insert(Theirs, 20);
      return true;
    }));
    EXPECT_EQ(CodeOf([&] { Insert(Mine, 10); }), 0);
    EXPECT_EQ(CodeOf([&] {
                Mine.UnlockRecord(Held);
                Mine.LockTable();
                Mine.UnlockTable();
              }),
              0);
    EXPECT_TRUE(Mine.LockSemaphore(Semaphore));
    EXPECT_TRUE(Mine.UnlockSemaphore(Semaphore));
  }
}

TEST_F(ProcessLocksTest, ConflictsAreReportedAfterTheRetries) {
  MakeItems();
  TDataCursor& Mine = OpenItems();
  for (int i = 0; i < 4; ++i) Insert(Mine, i);
  auto Holder = HoldUntilKilled([](TDataCursor& Theirs) {
    Theirs.LockRecord(Held);
    return Theirs.LockSemaphore(Semaphore);
  });
  ASSERT_TRUE(Holder->WaitReady());
  // Real pauses between the tries.
  const TLockPauseFunction Before = SetLockPauseFunction(nullptr);
  constexpr int Retries = 4;
  constexpr int Wait = 60;
  Session->SetLockRetries(Retries);
  Session->SetLockWait(Wait);
  const double Expected = Retries * Wait;
  for (bool Strict : {false, true}) {
    SCOPED_TRACE(Strict);
    Session->SetStrictChangeDetection(Strict);
    std::uint16_t Code = 0;
    double Took = Elapsed([&] { Code = CodeOf([&] { Mine.LockRecord(Held); }); });
    EXPECT_EQ(Code, VORLEX_RECLOCKFAILED);
    EXPECT_GE(Took, Expected * 0.9);
    EXPECT_LE(Took, Expected + 2000);
    Took = Elapsed([&] { Code = CodeOf([&] { Mine.LockTable(); }); });
    EXPECT_EQ(Code, VORLEX_LOCKED);
    EXPECT_GE(Took, Expected * 0.9);
    EXPECT_LE(Took, Expected + 2000);
    bool Locked = true;
    Took = Elapsed([&] { Locked = Mine.LockSemaphore(Semaphore); });
    EXPECT_FALSE(Locked);
    EXPECT_GE(Took, Expected * 0.9);
    // Another record is free at once.
    Took = Elapsed([&] {
      Mine.LockRecord(Held + 1);
      Mine.UnlockRecord(Held + 1);
    });
    EXPECT_LT(Took, Expected);
  }
  SetLockPauseFunction(Before);
  EXPECT_EQ(Holder->Finish(), 128);
}

TEST_F(ProcessLocksTest, AnotherProcesssChangeShowsAtTheNextRead) {
  // A data cache of one record: every move reads its record from the file.
  Engine->Engine().MutableTableSettings().MaxTableDataBufferCount = 1;
  MakeItems();
  TDataCursor& Writer = OpenItems();
  for (int i = 0; i < 6; ++i) Insert(Writer, i);
  for (bool Strict : {false, true}) {
    SCOPED_TRACE(Strict);
    Session->SetStrictChangeDetection(Strict);
    TDataCursor& Mine = OpenItems();
    Mine.SetToBegin();
    ASSERT_EQ(Mine.GetNextRecord(nullptr), 0);
    const std::int32_t Next = Mine.GetPhysicalRecordNumber() + 1;
    const std::int32_t Changed = Strict ? 2000 : 1000;
    ASSERT_TRUE(AskOtherProcess([&](TDataDirectory& Own) {
      TDataCursor Theirs(&Own, false);
      Theirs.SetTableName("Items");
      Theirs.OpenCursor();
      TDataTable& Table = *Theirs.GetTable();
      Table.WriteLockTable();
      TRecord* Record = nullptr;
      if (!Theirs.Records().GetRecord(Next, false, 0, Record, true)) return false;
      Record->SetStatus(RecordStatusLive);
      Theirs.PutPhysicalField(fCount, Record->Bytes(), &Changed, false);
      Theirs.Records().PutRecord(Record);
      Publish(Table);
      return true;
    }));
    ASSERT_EQ(Mine.GetNextRecord(nullptr), 0);
    ASSERT_EQ(Mine.GetPhysicalRecordNumber(), Next);
    std::int32_t Value = 0;
    bool IsNull = true;
    Mine.GetPhysicalField(fCount, Mine.GetCurrentRecordBuffer(), &Value, IsNull);
    EXPECT_EQ(Value, Changed);
    Cursors.pop_back();
  }
}

}  // namespace
}  // namespace vorlex::testing
