// Sets kept current while records change: through the record upkeep a post
// runs on an exclusive cursor, and through another process's changes that
// the cursor's change detection finds; both must equal what a fresh
// activation computes, walking order included. A long scan gives the read
// lock back often enough for another process to write meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "tests/engine/cursor/filters/filters_fixture.h"

namespace vorlex::testing {
namespace {

using TIDs = std::vector<std::int32_t>;

const char* const UpkeepFilter = "\"Count\" > 5 AND Name LIKE 'a%'";

TItem RandomItem(std::mt19937& Random) {
  static const char* Names[] = {"apple", "avocado", "banana", "apricot", "berry", "almond"};
  return {.Name = Names[Random() % 6], .Count = static_cast<std::int32_t>(Random() % 12)};
}

// Random inserts, updates and deletions through Writer over the live slots;
// OnChange sees each changed slot (deleted: after the deletion).
template <typename TOnChange>
void Churn(TDataCursor& Writer, std::vector<std::int32_t>& Live, int Operations, unsigned Seed,
           TOnChange OnChange) {
  std::mt19937 Random(Seed);
  for (int i = 0; i < Operations; ++i) {
    const unsigned What = Random() % 3;
    if (What == 0 || Live.empty()) {
      const std::int32_t Slot = FiltersTest::InsertRow(Writer, RandomItem(Random));
      Live.push_back(Slot);
      OnChange(Slot, false);
    } else {
      const std::size_t At = Random() % Live.size();
      const std::int32_t Slot = Live[At];
      if (What == 1) {
        FiltersTest::UpdateRow(Writer, Slot, RandomItem(Random));
        OnChange(Slot, false);
      } else {
        FiltersTest::RemoveRow(Writer, Slot);
        Live.erase(Live.begin() + static_cast<long>(At));
        OnChange(Slot, true);
      }
    }
  }
}

class FilterUpkeepTest : public FiltersTest {
 protected:
  std::vector<std::int32_t> Fill(int Rows, unsigned Seed) {
    MakeItems();
    TDataCursor& Writer = OpenItems();
    std::mt19937 Random(Seed);
    std::vector<std::int32_t> Live;
    for (int i = 0; i < Rows; ++i) Live.push_back(InsertRow(Writer, RandomItem(Random)));
    Writer.CloseCursor(false);
    return Live;
  }

  // The set, count and walk of a fresh cursor with the filter activated.
  struct TState {
    std::vector<std::int32_t> Bits;
    std::int32_t Count = 0;
    TIDs Walked;
    bool operator==(const TState&) const = default;
    friend void PrintTo(const TState& State, std::ostream* Out) {
      *Out << "count " << State.Count << " bits";
      for (std::int32_t N : State.Bits) *Out << ' ' << N;
      *Out << " walk";
      for (std::int32_t ID : State.Walked) *Out << ' ' << ID;
    }
  };
  static TState StateOf(TDataCursor& Cursor) {
    TState State;
    // The walk comes first: it finds other processes' changes.
    State.Walked = Walk(Cursor);
    const TRecordsBitmap& Bits = Cursor.Tree().Filters().Bitmap;
    for (std::int32_t N = 0; Bits.GetNextBitsSet(N, 1);) State.Bits.push_back(N);
    State.Count = Cursor.GetRecordCount();
    return State;
  }
  TState FreshState(std::uint8_t Position) {
    TDataCursor& Fresh = OpenItems();
    Fresh.SetIndexPos(Position);
    Fresh.ActivateFilter(Fresh.AddFilter({.Text = UpkeepFilter}));
    TState State = StateOf(Fresh);
    Fresh.CloseCursor(false);
    return State;
  }
};

TEST_F(FilterUpkeepTest, RecordUpkeepAfterPostsKeepsTheSetsOfAFreshActivation) {
  std::vector<std::int32_t> Live = Fill(120, 7);
  TDataCursor& Cursor = OpenItems(true);
  TFilter* Filter = Cursor.AddFilter({.Text = UpkeepFilter});
  Cursor.ActivateFilter(Filter);
  std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
  Churn(Cursor, Live, 200, 11, [&](std::int32_t Slot, bool Deleted) {
    if (Deleted) {
      Cursor.DeleteRecordInBitmap(Slot);
      return;
    }
    TRecord* Record = nullptr;
    while (!Cursor.Records().GetRecord(Slot, false, 0, Record, true)) {
    }
    std::copy(Record->Bytes(), Record->Bytes() + Image.size(), Image.begin());
    Cursor.Records().PutRecord(Record);
    const bool Passes = Cursor.VerifyRecordInSet(Slot, Image.data());
    EXPECT_EQ(Passes, Cursor.Tree().Filters().Bitmap.IsBitSet(Slot));
  });
  const TState Kept = StateOf(Cursor);
  Cursor.ActivateFilter(Filter);  // computed afresh
  EXPECT_EQ(Kept, StateOf(Cursor));
  EXPECT_FALSE(Kept.Walked.empty());
}

TEST_F(FilterUpkeepTest, ChangesOfAnotherProcessReachTheSetsInEveryOrder) {
  std::vector<std::int32_t> Live = Fill(150, 3);
  for (std::uint8_t Position : {std::uint8_t{PrimaryIndexSlot}, PhysicalOrderPosition}) {
    SCOPED_TRACE(static_cast<int>(Position));
    TDataCursor& Cursor = OpenItems();
    Cursor.SetIndexPos(Position);
    Cursor.ActivateFilter(Cursor.AddFilter({.Text = UpkeepFilter}));
    const TState Before = StateOf(Cursor);
    ASSERT_FALSE(Before.Walked.empty());
    const unsigned Seed = Position + 5u;
    ASSERT_TRUE(AskOtherProcess([&](TDataDirectory& Other) {
      TDataCursor Writer(&Other, false);
      Writer.SetTableName("Items");
      Writer.OpenCursor();
      Churn(Writer, Live, 150, Seed, [](std::int32_t, bool) {});
      return true;
    }));
    // The cursor's next read that locks the table finds the change.
    Cursor.Refresh();
    const TState After = StateOf(Cursor);
    EXPECT_NE(After, Before);
    EXPECT_EQ(After, FreshState(Position));
    Cursor.CloseCursor(false);
    // The child's changes stand in the table: take the live slots again.
    Live.clear();
    TDataCursor& Reader = OpenItems();
    Reader.SetIndexPos(PhysicalOrderPosition);
    Reader.SetToBegin();
    std::vector<std::uint8_t> Buffer(Reader.GetRecordSize());
    while (Reader.GetNextRecord(Buffer.data()) == 0)
      Live.push_back(TCursorRecords::GetRecordNo(Buffer.data()));
    Reader.CloseCursor(false);
  }
}

void PauseAMillisecond(std::uint32_t) {
  ::usleep(1000);
}

TEST_F(FilterUpkeepTest, ALongScanLetsAnotherProcessWrite) {
  Fill(3000, 9);
  // The scan waits for its lock while the other process writes.
  Engine->Engine().MutableTableSettings().TableReadLockRetryCount = 5000;
  const TLockPauseFunction Previous = SetLockPauseFunction(&PauseAMillisecond);
  const std::string Go = Path() + "go";
  const std::string Done = Path() + "done";
  const std::string Where = Path();
  SecondProcess Child([&](SecondProcess& Self) {
    TScopedDataEngine Other;
    PrepareEngine(Other.Engine());
    SetLockPauseFunction(&NoPause);
    TDataSession OtherSession(&Other.Engine());
    TDataDirectory OtherDatabase(&OtherSession, "Other", Where);
    TDataCursor Writer(&OtherDatabase, false);
    Writer.SetTableName("Items");
    Writer.OpenCursor();
    Self.Ready();
    while (::access(Go.c_str(), F_OK) != 0) ::usleep(100);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      try {
        InsertRow(Writer, {.Name = "written meanwhile", .Count = 99});
        break;
      } catch (const EVORLEXEngineError&) {
        // The reader holds its lock: try again once it lets go.
        if (std::chrono::steady_clock::now() > Deadline) return false;
        ::usleep(50);
      }
    }
    return ::close(::open(Done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) == 0;
  });
  ASSERT_TRUE(Child.WaitReady());

  TDataCursor& Cursor = OpenItems();
  struct TProgress {
    std::string Go, Done;
    int Judged = 0;
    bool SawWrite = false;
  } Progress{Go, Done};
  TFilter* Filter = Cursor.AddFilter(
      {.CallbackData = reinterpret_cast<std::intptr_t>(&Progress),
       .Callback = [](std::intptr_t Data, std::uint16_t, const std::uint8_t*, std::int32_t) {
         auto& P = *reinterpret_cast<TProgress*>(Data);
         if (++P.Judged == 100) ::close(::open(P.Go.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
         if (P.Judged > 100 && !P.SawWrite) {
           P.SawWrite = ::access(P.Done.c_str(), F_OK) == 0;
           if (!P.SawWrite) ::usleep(200);
         }
         return true;
       }});
  Cursor.ActivateFilter(Filter);
  EXPECT_TRUE(Progress.SawWrite) << "judged " << Progress.Judged;
  EXPECT_EQ(Child.Finish(), 0);
  // The write is found by the next read.
  Cursor.DeactivateFilter(Filter);
  EXPECT_EQ(Cursor.GetRecordCount(), 3001);
  SetLockPauseFunction(Previous);
}

}  // namespace
}  // namespace vorlex::testing
