// The count of holds per table object. A read asks at its end whether its
// table's lock is held: with no hold anywhere in the process that answer
// costs one atomic load.
#include "engine/storage/table/read_lock_holds.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

struct THoldCounts {
  std::mutex Section;
  std::unordered_map<const TDataTable*, int> Holds;
  // Tables with any hold.
  std::atomic<int> Held{0};
};

THoldCounts& Counts() {
  static THoldCounts Instance;
  return Instance;
}

}  // namespace

bool HoldReadLock(TDataTable& Table) {
  const bool Changed = Table.ReadLockTable();
  THoldCounts& All = Counts();
  const std::lock_guard<std::mutex> Guard(All.Section);
  if (All.Holds[&Table]++ == 0) All.Held.fetch_add(1, std::memory_order_relaxed);
  return Changed;
}

void ReleaseReadLock(TDataTable& Table) {
  {
    THoldCounts& All = Counts();
    const std::lock_guard<std::mutex> Guard(All.Section);
    const auto Found = All.Holds.find(&Table);
    if (Found != All.Holds.end() && --Found->second > 0) return;
    if (Found != All.Holds.end()) {
      All.Holds.erase(Found);
      All.Held.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  Table.ReadUnlockTable();
}

bool ReadLockIsHeld(const TDataTable& Table) {
  THoldCounts& All = Counts();
  if (All.Held.load(std::memory_order_relaxed) == 0) return false;
  const std::lock_guard<std::mutex> Guard(All.Section);
  return All.Holds.count(&Table) != 0;
}

void DropReadLockHolds(const TDataTable& Table) {
  THoldCounts& All = Counts();
  const std::lock_guard<std::mutex> Guard(All.Section);
  if (All.Holds.erase(&Table) != 0) All.Held.fetch_sub(1, std::memory_order_relaxed);
}

TReadEnd::~TReadEnd() {
  try {
    Table.ReadUnlockTable();
  } catch (...) {
    // The read's own outcome is the one to report.
  }
}

}  // namespace vorlex
