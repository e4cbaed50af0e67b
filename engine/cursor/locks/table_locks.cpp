// Table, record and semaphore locks as a cursor takes them.
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/lockfile/data_table_locks.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

bool TCursorLocks::Unlocked() const {
  const TCursorFlags& Flag = Identity.Flags();
  return Flag.Exclusive || Flag.FilesReadOnly;
}

void TCursorLocks::RefreshAfterLock(bool Changed) {
  if (Changed || Upkeep.StampsMoved()) Upkeep.ForceRefresh();
}

// The cursor's users take the read lock to keep it across several
// operations: it is held (TDataTable::HoldReadLock), and the reads made
// meanwhile, which end with the table's own unlock, leave it taken.
void TCursorLocks::ReadLockTable() {
  if (Unlocked()) return;
  TDataTable& Held = *Table();
  const bool Changed = Held.HoldReadLock();
  try {
    // The answers of callback filters may change at any time.
    RefreshAfterLock(Changed || Upkeep.HasCallbackFilters());
  } catch (...) {
    // A lock whose caller sees a failure is not left held.
    try {
      Held.ReleaseReadLock();
    } catch (...) {
      // The refresh's failure is the one to report.
    }
    throw;
  }
}

bool TCursorLocks::InternalReadLockTable() {
  if (Unlocked()) return false;
  return Table()->ReadLockTable();
}

void TCursorLocks::ReadUnlockTable() {
  if (Unlocked()) return;
  Table()->ReleaseReadLock();
}

// Likewise the write lock: the changes made under a caller's hold, which
// end with the table's own unlock, leave it taken.
void TCursorLocks::WriteLockTable() {
  if (Unlocked()) return;
  TDataTable& Held = *Table();
  const bool Changed = Held.HoldWriteLock();
  try {
    RefreshAfterLock(Changed);
  } catch (...) {
    // A lock whose caller sees a failure is not left held.
    try {
      Held.ReleaseWriteLock();
    } catch (...) {
      // The refresh's failure is the one to report.
    }
    throw;
  }
}

void TCursorLocks::WriteUnlockTable() {
  if (Unlocked()) return;
  Table()->ReleaseWriteLock();
}

void TCursorLocks::InternalWriteLockTable() {
  if (Unlocked()) return;
  RefreshAfterLock(Table()->WriteLockTable());
}

void TCursorLocks::InternalWriteUnlockTable() {
  if (Unlocked()) return;
  Table()->WriteUnlockTable();
}

void TCursorLocks::LockRecord(std::int32_t N) {
  if (Unlocked()) return;
  if (Identity.GetIsRemote()) {
    // The server took the lock with the request that began the edit: the
    // table only records it as this session's.
    Table()->LockRecord(N != 0 ? N : Identity.RemoteState().PhysicalNumber);
    return;
  }
  if (N == 0) N = TCursorRecords::GetRecordNo(Records.GetCurrentRecord()->Bytes());
  // Without strict change detection the table takes its read lock for the
  // record lock and keeps it for the refresh. Unless an operation around
  // this one held it already (and lets it go at its end), it is let go here:
  // kept, it would stop every writer until this cursor's next read.
  TDataTable& Held = *Table();
  const bool ReadLockBefore =
      Held.GetLocks() != nullptr && (Held.GetLocks()->HeldLocks & HeldReadLock) != 0;
  auto Release = [&] {
    if (!ReadLockBefore) Held.ReadUnlockTable();
  };
  try {
    RefreshAfterLock(Held.LockRecord(N));
  } catch (...) {
    try {
      Release();
    } catch (...) {
      // The lock's own failure is the one to report.
    }
    throw;
  }
  Release();
}

void TCursorLocks::UnlockRecord(std::int32_t N, TUnlockReach Reach) {
  if (Identity.GetIsRemote() && Reach == TUnlockReach::Everywhere)
    RemoteCursorRequests(Identity).UnlockRecord(RemoteCursor(), N);
  if (Unlocked()) return;
  if (Identity.GetIsRemote() && N == 0) N = Identity.RemoteState().PhysicalNumber;
  Table()->UnlockRecord(N);
}

bool TCursorLocks::KeepAppendedRecordLock(std::int32_t N) {
  // A remote cursor's unlock reaches the server as well.
  if (Identity.GetIsRemote()) return false;
  if (Unlocked()) return true;
  // Without change detection the stamps were not checked as the write
  // began, and the lock's refresh may be due.
  if (Identity.Flags().ChangeDetectionOff) return false;
  return Table()->KeepTransactionRecordLock(N);
}

bool TCursorLocks::RecordIsLocked() const {
  if (Unlocked()) return false;
  if (Identity.GetIsRemote()) return Table()->RecordIsLocked(Identity.RemoteState().PhysicalNumber);
  return Table()->RecordIsLocked(TCursorRecords::GetRecordNo(Records.GetCurrentRecord()->Bytes()));
}

void TCursorLocks::LockTable() {
  if (Identity.GetIsRemote()) {
    // The server takes the lock and sends its cursor's state with it; the
    // table only records the lock as this session's. There are no files on
    // this side to look at for changes.
    RemoteCursorRequests(Identity).LockTable(RemoteCursor());
    if (!Unlocked()) Table()->LockTable();
    return;
  }
  if (Unlocked()) return;
  RefreshAfterLock(Table()->LockTable());
}

void TCursorLocks::UnlockTable() {
  if (Identity.GetIsRemote()) RemoteCursorRequests(Identity).UnlockTable(RemoteCursor());
  if (Unlocked()) return;
  Table()->UnlockTable();
}

bool TCursorLocks::TableIsLocked() const {
  return Table()->TableIsLocked();
}

bool TCursorLocks::LockSemaphore(std::int32_t N) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).LockSemaphore(RemoteCursor(), N);
  return Table()->LockSemaphore(N);
}

bool TCursorLocks::UnlockSemaphore(std::int32_t N) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).UnlockSemaphore(RemoteCursor(), N);
  return Table()->UnlockSemaphore(N);
}

}  // namespace vorlex
