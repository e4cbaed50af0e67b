// The in-process lock table, run alike against an in-memory file (where it is
// the only lock) and a disk file (where it stands in front of the system's).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;

// Drives a file's Lock, Unlock, UnlockWithin and FindLock and checks their results against the
// sorted Locks table they share. Scripted steps cover single-threaded rules, a bulk test covers
// order and lookup, and a threaded test covers exclusion. The fixture opens a new file for each
// scenario or test, so no lock carries over, and the suite's bool parameter selects memory or
// disk.
enum class Op { Lock, Unlock };

struct Step {
  Op Action;
  std::int64_t Offset;
  std::int64_t Length;
  bool Expected;
};

struct Scenario {
  const char* Name;
  std::vector<Step> Steps;
};

constexpr std::int64_t High32 = 0xFFFFFFFFLL - 100;
// A 100-byte lock from here ends at High63 + 99, one below the largest signed offset. At High63 +
// 100 a length of 1 still fits, while a length of 2 would end past the type's range and must be
// refused.
constexpr std::int64_t High63 = 0x7FFFFFFFFFFFFFFFLL - 100;

const Scenario Scenarios[] = {
    {"adjacent ranges, then one across their border",
     {{Op::Lock, 10, 10, true}, {Op::Lock, 20, 10, true}, {Op::Lock, 19, 2, false}}},
    {"unlock names a lock by its start, whatever the length",
     {{Op::Lock, 10, 10, true},
      {Op::Unlock, 10, 5, true},
      {Op::Lock, 15, 5, true},
      {Op::Unlock, 10, 10, false}}},
    {"same start, other length",
     {{Op::Lock, 100, 1, true}, {Op::Lock, 100, 50, false}, {Op::Lock, 100, 1, false}}},
    {"overlap from below and from above",
     {{Op::Lock, 100, 10, true},
      {Op::Lock, 95, 6, false},
      {Op::Lock, 109, 1, false},
      {Op::Lock, 95, 5, true},
      {Op::Lock, 110, 1, true}}},
    {"a range that swallows another",
     {{Op::Lock, 50, 1, true}, {Op::Lock, 0, 1000, false}, {Op::Lock, 40, 10, true}}},
    {"unlock of a range not held",
     {{Op::Unlock, 10, 10, false}, {Op::Lock, 10, 10, true}, {Op::Unlock, 11, 9, false}}},
    {"empty and negative lengths hold nothing",
     {{Op::Lock, 10, 0, false}, {Op::Lock, 10, -1, false}, {Op::Lock, 10, 1, true}}},
    {"the engine's high lock regions",
     {{Op::Lock, High32, 100, true},
      {Op::Lock, High32 + 99, 1, false},
      {Op::Lock, High63, 100, true},
      {Op::Lock, High63 + 99, 1, false},
      {Op::Lock, High63 + 100, 2, false},
      {Op::Lock, High63 + 100, 1, true},
      {Op::Unlock, High32, 100, true},
      {Op::Unlock, High63, 100, true}}},
    {"unlocked ranges can be taken again",
     {{Op::Lock, 0, 4, true},
      {Op::Lock, 4, 4, true},
      {Op::Unlock, 0, 4, true},
      {Op::Unlock, 0, 4, false},
      {Op::Lock, 0, 4, true}}},
};

class LockTableTest : public ::testing::TestWithParam<bool> {
 protected:
  // An open file of the kind the parameter names (true: on disk).
  std::unique_ptr<TBaseFile> MakeOpenFile() {
    std::unique_ptr<TBaseFile> file;
    if (GetParam()) {
      file = std::make_unique<TPhysicalFile>(nullptr);
    } else {
      file = std::make_unique<TMemoryFile>(nullptr);
    }
    file->FileName = Dir / "locks.dat";
    // ASSERT_GT would not compile here, because gtest's fatal assertions return void and this
    // method returns a value.
    EXPECT_GT(file->CreateNew(), 0);
    return file;
  }
  // As a fixture member it outlives the files held as locals in the test bodies, so they are
  // destroyed before the directory object.
  TempDir Dir;
};

TEST_P(LockTableTest, Scenarios) {
  for (const Scenario& scenario : Scenarios) {
    SCOPED_TRACE(scenario.Name);
    auto file = MakeOpenFile();
    for (std::size_t i = 0; i < scenario.Steps.size(); ++i) {
      const Step& step = scenario.Steps[i];
      bool result = step.Action == Op::Lock ? file->Lock(step.Offset, step.Length)
                                            : file->Unlock(step.Offset, step.Length);
      EXPECT_EQ(result, step.Expected) << "step " << i;
    }
    // The table stays sorted and free of overlaps whatever happened.
    for (std::size_t i = 1; i < file->Locks.size(); ++i) {
      // End is the last locked byte, not the one after it, so neighbours [10, 19] and [20, 29]
      // pass as 19 < 20.
      EXPECT_LT(file->Locks[i - 1].End, file->Locks[i].Start);
    }
  }
}

TEST_P(LockTableTest, UnlockWithinTakesOnlyWholeLocksOfTheRange) {
  auto file = MakeOpenFile();
  for (std::int64_t Offset : {10, 11, 12, 20}) ASSERT_TRUE(file->Lock(Offset, 1));
  ASSERT_TRUE(file->Lock(30, 5));
  EXPECT_FALSE(file->UnlockWithin(0, 5)) << "none lies there";
  EXPECT_FALSE(file->UnlockWithin(10, 22)) << "[30, 34] reaches out of [10, 31]";
  EXPECT_FALSE(file->UnlockWithin(32, 10)) << "[30, 34] reaches in from below";
  EXPECT_EQ(file->Locks.size(), 5u) << "a refusal removes nothing";
  // The range [10, 20] covers the locks at 10, 11, 12 and 20 whole; the unlocked gap from 13 to 19
  // does not cause a refusal.
  EXPECT_TRUE(file->UnlockWithin(10, 11));
  ASSERT_EQ(file->Locks.size(), 1u);
  EXPECT_EQ(file->Locks[0].Start, 30);
  EXPECT_TRUE(file->Lock(10, 11)) << "the released bytes are free as one range";
}

// 7919 and 3000 share no factor, so the product modulo 3000 takes each value from 0 to 2999 once.
// Doubling gives 0, 3838, 1676 and so on: distinct even offsets, with the odd bytes between them
// left free.
TEST_P(LockTableTest, ManyLocksStaySortedAndFindable) {
  auto file = MakeOpenFile();
  // Record locks in a scattered order, as cursors would take them.
  for (std::int64_t i = 0; i < 3000; ++i) ASSERT_TRUE(file->Lock((i * 7919) % 3000 * 2, 1));
  for (std::int64_t i = 0; i < 3000; ++i) {
    int index;
    ASSERT_TRUE(file->FindLock(i * 2, index));
    EXPECT_EQ(file->Locks[static_cast<std::size_t>(index)].Start, i * 2);
    EXPECT_FALSE(file->Lock(i * 2, 1));
    // The odd byte between two locks is taken and released at once, so the table is back at 3000
    // entries for the index check below.
    EXPECT_TRUE(file->Lock(i * 2 + 1, 1) && file->Unlock(i * 2 + 1, 1));
  }
  int index;
  EXPECT_FALSE(file->FindLock(-5, index));
  // On a miss the index is where the lock would be inserted: 0 before the first entry, 3000 after
  // the last, which starts at 5998.
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(file->FindLock(1'000'000, index));
  EXPECT_EQ(index, 3000);
}

TEST_P(LockTableTest, ThreadsCompetingForOverlappingRangesNeverShareThem) {
  auto file = MakeOpenFile();
  // Two ranges, [100, 101] and [101, 102], that share one byte: at most one
  // thread may hold either at any moment.
  std::atomic<int> holders{0};
  std::atomic<int> taken{0};
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the rest is
    // captured by reference and stays alive until the joins.
    threads.emplace_back([&, t] {
      const std::int64_t start = 100 + t % 2;
      for (int i = 0; i < 2000; ++i) {
        // A refused attempt uses up one of the 2000 rounds, so the loop ends however often the
        // threads collide.
        if (!file->Lock(start, 2)) continue;
        // fetch_add returns the count before the increment, so anything but 0 means another thread
        // is inside its range.
        if (holders.fetch_add(1) != 0) shared = true;
        ++taken;
        // The count must drop before Unlock; otherwise the next holder could get in first, see the
        // old count and report a false overlap.
        holders.fetch_sub(1);
        EXPECT_TRUE(file->Unlock(start, 2));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(shared);
  EXPECT_GT(taken.load(), 0);
  // Reading the table without a lock is sound only after the joins. Each successful Lock was
  // paired with an Unlock, so nothing may remain.
  EXPECT_TRUE(file->Locks.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, LockTableTest, ::testing::Values(false, true),
                         [](const auto& Param) { return Param.param ? "Disk" : "Memory"; });

}  // namespace
}  // namespace vorlex
