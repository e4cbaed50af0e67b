// The count of holds per table object and lock. An operation asks at its
// end whether its table's lock is held: with no hold anywhere in the process
// that answer costs one atomic load.
#include "engine/storage/table/table_lock_holds.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Which lock a hold is of; indexes THolds.
enum class TLockKind : std::size_t { Read = 0, Write = 1 };

// Holds of one table object's read and write locks.
using THolds = std::array<int, 2>;

struct THoldCounts {
  std::mutex Section;
  std::unordered_map<const TDataTable*, THolds> Holds;
  // Tables with any hold.
  std::atomic<int> Held{0};
};

THoldCounts& Counts() {
  static THoldCounts Instance;
  return Instance;
}

int& CountOf(THolds& Holds, TLockKind Kind) {
  return Holds[static_cast<std::size_t>(Kind)];
}

// Counts one hold of the lock Take has just taken; Take's answer is passed on.
template <class TTake>
bool Hold(TDataTable& Table, TLockKind Kind, TTake&& Take) {
  const bool Changed = Take();
  THoldCounts& All = Counts();
  const std::lock_guard<std::mutex> Guard(All.Section);
  const auto [Entry, New] = All.Holds.try_emplace(&Table, THolds{});
  if (New) All.Held.fetch_add(1, std::memory_order_relaxed);
  ++CountOf(Entry->second, Kind);
  return Changed;
}

// Drops one hold of the lock (none held: nothing to drop); answers whether
// none is left, so that the lock is to be released.
bool Release(const TDataTable& Table, TLockKind Kind) {
  THoldCounts& All = Counts();
  const std::lock_guard<std::mutex> Guard(All.Section);
  const auto Found = All.Holds.find(&Table);
  if (Found == All.Holds.end()) return true;
  int& Count = CountOf(Found->second, Kind);
  if (Count > 0 && --Count > 0) return false;
  if (Found->second == THolds{}) {
    All.Holds.erase(Found);
    All.Held.fetch_sub(1, std::memory_order_relaxed);
  }
  return true;
}

bool IsHeld(const TDataTable& Table, TLockKind Kind) {
  THoldCounts& All = Counts();
  if (All.Held.load(std::memory_order_relaxed) == 0) return false;
  const std::lock_guard<std::mutex> Guard(All.Section);
  const auto Found = All.Holds.find(&Table);
  return Found != All.Holds.end() && CountOf(Found->second, Kind) > 0;
}

}  // namespace

bool HoldReadLock(TDataTable& Table) {
  return Hold(Table, TLockKind::Read, [&] { return Table.ReadLockTable(); });
}

void ReleaseReadLock(TDataTable& Table) {
  if (Release(Table, TLockKind::Read)) Table.ReadUnlockTable();
}

bool ReadLockIsHeld(const TDataTable& Table) {
  return IsHeld(Table, TLockKind::Read);
}

bool HoldWriteLock(TDataTable& Table) {
  return Hold(Table, TLockKind::Write, [&] { return Table.WriteLockTable(); });
}

void ReleaseWriteLock(TDataTable& Table) {
  if (Release(Table, TLockKind::Write)) Table.WriteUnlockTable();
}

bool WriteLockIsHeld(const TDataTable& Table) {
  return IsHeld(Table, TLockKind::Write);
}

void DropLockHolds(const TDataTable& Table) {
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
