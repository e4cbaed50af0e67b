// The database lock file emptied or damaged while another process has the
// database open and holds a table's write lock: that process keeps the
// slots it read, so a later opener must never make a list of its own over
// the file (its slots could differ) and must never be granted the held
// lock. The later opener gets errors or a read-only database; once nobody
// uses the file, a file without a list gets one again.
#include <string>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/faults/fault_fixture.h"
#include "tests/support/engine_errors.h"
#include "tests/support/second_process.h"

namespace vorlex::faults {
namespace {

// An engine of this process (made after a fork as well) with lock retries
// short enough for a refusal to come quickly.
class TQuickEngine {
 public:
  TQuickEngine() {
    TDataEngine& Engine = Scope.Engine();
    Engine.Initialize("vorlex.lck");
    Engine.MutableTableSettings().TableReadLockRetryCount =
        Engine.MutableTableSettings().TableWriteLockRetryCount =
            Engine.MutableTableSettings().TableTransLockRetryCount = 20;
    Engine.MutableTableSettings().TableReadLockWaitTime =
        Engine.MutableTableSettings().TableWriteLockWaitTime =
            Engine.MutableTableSettings().TableTransLockWaitTime = 1;
  }
  TDataEngine& Engine() { return Scope.Engine(); }

 private:
  TScopedDataEngine Scope;
};

struct TDamage {
  const char* Label;
  std::string (*Apply)(std::string Whole);
  bool ListLeft;  // some list is left: torn, it keeps the database read-only
};

const TDamage Damages[] = {
    {"emptied", [](std::string) { return std::string(); }, false},
    {"cut inside the counter", [](std::string Whole) { return Whole.substr(0, 2); }, false},
    {"cut inside the list size", [](std::string Whole) { return Whole.substr(0, 6); }, false},
    {"cut inside the names", [](std::string Whole) { return Whole.substr(0, Whole.size() - 3); },
     true},
    {"list size beyond the file",
     [](std::string Whole) {
       Whole[7] = '\x7F';
       return Whole;
     },
     true},
    {"a name running past the list",
     [](std::string Whole) {
       Whole[8] = '\xF0';
       return Whole;
     },
     true},
};

class LockFileTest : public FaultTest {
 protected:
  std::string LockFile() const { return Path() + "vorlex.lck"; }
};

TEST_F(LockFileTest, ADamagedListInUseNeverGivesATableASecondSlot) {
  for (const TDamage& Damage : Damages) {
    SCOPED_TRACE(Damage.Label);
    const std::string Whole = FileBytes(LockFile());
    ASSERT_TRUE(ReadLockList(Path()).Whole);
    // The holder reads the list, write-locks the counter and keeps it.
    testing::SecondProcess Holder([&](testing::SecondProcess& Self) {
      TQuickEngine Own;
      TDataSession Session(&Own.Engine());
      TDataDirectory Database(&Session, "Holder", Path());
      auto Cursor = OpenFaultCursor(Database, CounterTable);
      Cursor->WriteLockTable();
      Self.Ready();
      Self.WaitRelease();
      // A table it has not opened yet is opened with the slots it read, or
      // refused as long as the list is damaged; nothing else.
      const int Code =
          testing::ErrorCodeOf([&] { OpenFaultCursor(Database, PostsTable)->CloseCursor(false); });
      Cursor->WriteUnlockTable();
      return Code == 0 || Code == VORLEX_HEADERCORRUPT;
    });
    ASSERT_TRUE(Holder.WaitReady());
    const std::string Damaged = Damage.Apply(Whole);
    PutFileBytes(LockFile(), Damaged);
    {
      TQuickEngine Own;
      TDataSession Session(&Own.Engine());
      TDataDirectory Database(&Session, "Later", Path());
      auto Cursor = OpenFaultCursor(Database, CounterTable);
      // Reading goes on.
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      EXPECT_EQ(Cursor->GetNextRecord(Buffer.data()), 0);
      // The held lock is not granted under any slot.
      const int Code = testing::ErrorCodeOf([&] { Cursor->WriteLockTable(); });
      EXPECT_TRUE(Code == VORLEX_HEADERCORRUPT || Code == VORLEX_OSEACCES ||
                  Code == VORLEX_WRITELOCK)
          << "write lock: " << Code;
      EXPECT_TRUE(Database.ReadOnly) << "a database over a list it cannot trust";
      EXPECT_EQ(FileBytes(LockFile()), Damaged) << "a list written over one in use";
    }
    EXPECT_EQ(Holder.Finish(), 0);
    // Unused now: a file without a list gets one from the next opener; a
    // torn list stays until the file is removed.
    if (Damage.ListLeft) std::filesystem::remove(LockFile());
    const TFound Found = Check();
    EXPECT_TRUE(Found.Sound);
    EXPECT_EQ(Found.Slots.Names.size(), 4u);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vorlex::faults
