// The table object's locks: the table read and write locks in the database's
// lock file, and the record locks, the table lock and the semaphores placed
// as byte locks in the data file, with what the object remembers of them and
// how they are kept to the end of a transaction.
#include <algorithm>
#include <climits>
#include <exception>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/invariant.h"
#include "engine/storage/lockfile/data_table_locks.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// Grows Set to cover record Number when it does not yet. It grows by half
// again at least, so that a transaction appending many records grows it a
// few times rather than once for each record.
void CoverRecord(TRecordsBitmap& Set, std::int32_t Number) {
  const std::int32_t Covered = Set.GetNumOfBits();
  if (Number <= Covered) return;
  const std::int64_t Grown = std::int64_t{Covered} + Covered / 2;
  Set.SetNumOfBits(static_cast<std::int32_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(Number, Grown), INT32_MAX)));
}

// Tries a byte lock of the data file until Try takes it, the session's
// LockRetryCount more times LockWaitTime ms apart; false when still refused.
template <class TTry>
bool TryWithRetries(const TTableDirectory& Directory, TTry&& Try) {
  for (std::int32_t Retries = 0;; ++Retries) {
    if (Try()) return true;
    if (Retries >= Directory.GetLockRetryCount()) return false;
    LockPause(Directory.GetLockWaitTime());
  }
}

}  // namespace

// --- Lock-file locks ----------------------------------------------------------------
// While this object holds the table lock (or keeps it to the end of a
// transaction) no other process can write the table: the lock-file locks are
// skipped.

bool TDataTable::ReadLockTable() {
  if (Locks == nullptr || TableLocked || TableLockKept) return false;
  if (!Locks->ReadLock()) return false;
  // Holding a read byte, no live writer is inside its journal: one found
  // now was left by a dead writer, and is rolled back under the write lock
  // before anything is read.
  bool Found = false;
  try {
    Found = !FInTransaction && JournalBeside();
  } catch (...) {
    Locks->ReadUnlock();
    throw;
  }
  if (Found) {
    Locks->ReadUnlock();
    RecoverJournal();
    Locks->ReadLock();
    FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    return true;
  }
  return PerformChangeDetection();
}

void TDataTable::ReadUnlockTable() {
  if (Locks == nullptr || TableLocked || TableLockKept) return;
  // A lock a caller holds outlives the reads made under it.
  if (ReadLockIsHeld()) return;
  Locks->ReadUnlock();
}

bool TDataTable::WriteLockTable() {
  if (Locks == nullptr || TableLocked || TableLockKept) return false;
  const bool Took = Locks->WriteLock(!FInTransaction);
  // A writer that died left its journal: undone before this change starts.
  // (A transaction's changes wait in the cache; its tables were looked at
  // when it started.)
  if (!FInTransaction && RecoverJournal()) {
    FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    return true;
  }
  if (!Took) return false;
  return PerformChangeDetection();
}

void TDataTable::WriteUnlockTable() {
  if (Locks == nullptr || TableLocked || TableLockKept) return;
  // A lock a caller holds outlives the changes made under it.
  if (WriteLockIsHeld()) return;
  Locks->WriteUnlock(!FInTransaction);
}

// --- Lock holds ------------------------------------------------------------------------

bool TDataTable::HoldReadLock() {
  return CountHold(FReadHolds, ReadLockTable());
}

void TDataTable::ReleaseReadLock() {
  if (DropHold(FReadHolds)) ReadUnlockTable();
}

bool TDataTable::HoldWriteLock() {
  return CountHold(FWriteHolds, WriteLockTable());
}

void TDataTable::ReleaseWriteLock() {
  if (DropHold(FWriteHolds)) WriteUnlockTable();
}

bool TDataTable::CountHold(int& Holds, bool Changed) {
  ++Holds;
  return Changed;
}

bool TDataTable::DropHold(int& Holds) {
  if (Holds > 0) --Holds;
  return Holds == 0;
}

// --- Record locks ---------------------------------------------------------------------

bool TDataTable::CheckForRecordLock(std::int32_t Number) const {
  return Number > 0 && RecordLocks.IsBitSet(Number);
}

bool TDataTable::CheckForTransactionRecordLock(std::int32_t Number) const {
  return Number > 0 && TransactionRecordLocks.IsBitSet(Number);
}

bool TDataTable::ReadLockCovered() const {
  return Locks == nullptr ||
         (Locks->HeldLocks & (HeldReadLock | HeldWriteLock | HeldTransLock)) != 0;
}

bool TDataTable::WriteLockCovered() const {
  return Locks == nullptr || TableLocked || TableLockKept ||
         (Locks->HeldLocks & HeldWriteLock) != 0;
}

bool TDataTable::AppendRunHolds(std::int32_t Number) {
  if (Number >= FRunStretchFirst && Number <= FRunStretchLast) return true;
  const std::int32_t Last = AppendLockRuns.LastCovered(Number);
  if (Last == 0) return false;
  FRunStretchFirst = Number;
  FRunStretchLast = Last;
  return true;
}

bool TDataTable::LockRecord(std::int32_t Number) {
  VORLEX_ASSERT(!(CheckForRecordLock(Number) && CheckForTransactionRecordLock(Number)),
                "a record lock is the cursor's or kept for the transaction, never both");
  if (TableLocked || TableLockKept) return false;
  if (Number <= 0 || CheckForRecordLock(Number)) RaiseTableError(VORLEX_RECLOCKFAILED);
  bool Result = false;
  // A record of a run (so a local table's, inside a transaction) is locked
  // already; when the read lock would neither be taken nor detect anything,
  // as under the transaction's own lock, nothing is left to try.
  const bool HeldAlready =
      CheckForTransactionRecordLock(Number) || (ReadLockCovered() && AppendRunHolds(Number));
  if (!HeldAlready && !GetIsRemote()) {
    // With strict change detection the cursor holds the read lock already.
    // The read lock is let go between tries, so that writers can proceed.
    const bool OwnReadLock = !StrictChangeDetection();
    const bool Locked = TryWithRetries(*Directory, [&] {
      if (OwnReadLock && ReadLockTable()) Result = true;
      if (AppendLockRuns.Covers(Number) || ReserveAppendLocks(Number) ||
          DataFile->LockRecord(Number))
        return true;
      if (OwnReadLock) ReadUnlockTable();
      return false;
    });
    if (!Locked) RaiseTableError(VORLEX_RECLOCKFAILED);
  }
  CoverRecord(RecordLocks, Number);
  RecordLocks.SetBit(Number);
  TransactionRecordLocks.ClearBit(Number);
  VORLEX_ASSERT(CheckForRecordLock(Number), "a record locked is recorded as locked");
  return Result;
}

bool TDataTable::KeepTransactionRecordLock(std::int32_t Number) {
  // The cases LockRecord refuses or settles otherwise take its own road.
  // A remote table's lock held already is recorded the same way.
  if (!FInTransaction || TableLocked || TableLockKept || Number <= 0 || CheckForRecordLock(Number))
    return false;
  if (!CheckForTransactionRecordLock(Number) && !(ReadLockCovered() && AppendRunHolds(Number)))
    return false;
  CoverRecord(TransactionRecordLocks, Number);
  TransactionRecordLocks.SetBit(Number);
  return true;
}

// Inside a transaction, the lock of the next slot to be appended is taken
// with those of the slots after it, as one run (TRecordLockRuns): all of
// them stay locked to the transaction's end anyway.
bool TDataTable::ReserveAppendLocks(std::int32_t Number) {
  return FInTransaction && Number > GetPhysicalRecordsUsed() &&
         Number == GetNextFreeRecordNumber() && AppendLockRuns.Reserve(*DataFile, Number);
}

void TDataTable::UnlockRecord(std::int32_t Number) {
  VORLEX_ASSERT(!(CheckForRecordLock(Number) && CheckForTransactionRecordLock(Number)),
                "a record lock is the cursor's or kept for the transaction, never both");
  if (TableLocked || TableLockKept) return;
  if (!CheckForRecordLock(Number) && !CheckForTransactionRecordLock(Number))
    RaiseTableError(VORLEX_UNLOCKFAILED);
  if (FInTransaction) {
    // Still held in the file until the transaction ends.
    RecordLocks.ClearBit(Number);
    CoverRecord(TransactionRecordLocks, Number);
    TransactionRecordLocks.SetBit(Number);
    return;
  }
  // A record of a run is released with its run.
  if (!GetIsRemote() && !AppendLockRuns.Covers(Number) && !DataFile->UnlockRecord(Number))
    RaiseTableError(VORLEX_UNLOCKFAILED);
  RecordLocks.ClearBit(Number);
  TransactionRecordLocks.ClearBit(Number);
}

void TDataTable::UnlockAll(bool TransactionEnd) {
  TRecordsBitmap& Set = TransactionEnd ? TransactionRecordLocks : RecordLocks;
  const bool Local = !GetIsRemote() && DataFile->IsOpen;
  if (Local) {
    std::int32_t Number = 0;
    while (Set.GetNextBitsSet(Number, 1)) {
      // The records of a run are released with their run: the walk goes on
      // after its last. A refusal means the byte is not held any more:
      // nothing to release.
      if (const std::int32_t Last = AppendLockRuns.LastCovered(Number); Last != 0) {
        Number = Last;
        continue;
      }
      // Neighbouring records of the set (a statement's changes in physical
      // order) hold neighbouring bytes: one call releases the stretch. It
      // stops before a record of an append run, which its run releases.
      const std::int32_t First = Number;
      while (Set.IsBitSet(Number + 1) && !AppendLockRuns.Covers(Number + 1)) ++Number;
      if (Number == First || !DataFile->UnlockRecords(First, Number - First + 1)) {
        for (std::int32_t Record = First; Record <= Number; ++Record)
          DataFile->UnlockRecord(Record);
      }
    }
  }
  Set.ClearBits();
  if (TransactionEnd) {
    // Forgotten first: the runs' own release may fail.
    FRunStretchFirst = 0;
    FRunStretchLast = -1;
    AppendLockRuns.ReleaseAll(*DataFile, Local);
  }
  bool& TableFlag = TransactionEnd ? TableLockKept : TableLocked;
  if (TableFlag) {
    if (Local) DataFile->UnlockTable();
    TableFlag = false;
  }
}

// --- Table lock -------------------------------------------------------------------------

bool TDataTable::LockTable() {
  if (TableLocked || RecordLocks.GetTotalBitsSet() > 0 ||
      TransactionRecordLocks.GetTotalBitsSet() > 0)
    RaiseTableError(VORLEX_LOCKED);
  bool Result = false;
  if (!TableLockKept && !GetIsRemote()) {
    if (!TryWithRetries(*Directory, [&] { return DataFile->LockTable(); }))
      RaiseTableError(VORLEX_LOCKED);
    // Without any lock-file lock held, another process may have written the
    // table since this object last looked.
    if (Locks != nullptr &&
        (Locks->HeldLocks & (HeldReadLock | HeldWriteLock | HeldTransLock)) == 0)
      Result = PerformChangeDetection();
  }
  // A kept lock taken again is simply held: the end of the transaction must
  // not release it behind this object's back.
  TableLockKept = false;
  TableLocked = true;
  return Result;
}

void TDataTable::UnlockTable() {
  if (!TableLocked && !TableLockKept) RaiseTableError(VORLEX_UNLOCKFAILED);
  if (FInTransaction) {
    TableLockKept = true;
    TableLocked = false;
    return;
  }
  if (!GetIsRemote() && !DataFile->UnlockTable()) RaiseTableError(VORLEX_UNLOCKFAILED);
  TableLocked = false;
  TableLockKept = false;
}

// --- Semaphores ---------------------------------------------------------------------------

bool TDataTable::LockSemaphore(std::int32_t Number) {
  if (Number < 1 || Number > TableMaxSemaphores) return false;
  if (!GetIsRemote()) {
    // Held already by this object: the data file would refuse every retry.
    if (Semaphores.IsBitSet(Number)) return false;
    if (!TryWithRetries(*Directory, [&] { return DataFile->LockSemaphore(Number); })) return false;
  }
  Semaphores.SetBit(Number);
  return true;
}

bool TDataTable::UnlockSemaphore(std::int32_t Number) {
  if (Number < 1 || Number > TableMaxSemaphores || !Semaphores.IsBitSet(Number)) return false;
  if (!GetIsRemote() && !DataFile->UnlockSemaphore(Number)) return false;
  Semaphores.ClearBit(Number);
  return true;
}

void TDataTable::UnlockAllSemaphores() {
  std::int32_t Number = 0;
  while (Semaphores.GetNextBitsSet(Number, 1)) {
    if (!UnlockSemaphore(Number)) Semaphores.ClearBit(Number);
  }
}

// --- Transactions -------------------------------------------------------------------------

void TDataTable::StartTransaction() {
  if (ReadOnly || FInTransaction) return;
  if (!GetIsRemote()) {
    if (Exclusive) FlushBuffers();
    if (Locks != nullptr) {
      if (Directory->GetRestrictedTransaction()) {
        if (Locks->TransLock()) PerformChangeDetection();
      } else {
        // The database holds every table's transaction byte.
        Locks->SetDatabaseLock(HeldTransLock);
        PerformChangeDetection();
      }
      if (RecoverJournal()) FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    }
  }
  FInTransaction = true;
}

void TDataTable::CommitTransaction(const TTableCommitOptions& Options) {
  if (ReadOnly || !FInTransaction) return;
  // Flushing writes only outside the transaction.
  FInTransaction = false;
  try {
    if (!GetIsRemote()) {
      // In a restricted transaction the table takes its own write lock; in
      // one over the whole database the database holds every write lock.
      const bool OwnLocks = Directory->GetRestrictedTransaction() && Locks != nullptr;
      // A commit over several tables holds every write lock to its end.
      const bool TakeWrite = OwnLocks && (Locks->HeldLocks & HeldWriteLock) == 0;
      if (TakeWrite) Locks->WriteLock(false);
      try {
        FlushBuffers({.Adjust = true, .OSFlush = Options.ForceFlush});
      } catch (...) {
        // The transaction byte stays: the table is still in the transaction
        // and its rollback releases it. Until then no other process may
        // write what this cache still holds unwritten.
        if (TakeWrite) {
          try {
            Locks->WriteUnlock(false);
          } catch (...) {
          }
        }
        throw;
      }
      if (TakeWrite) Locks->WriteUnlock(false);
      if (OwnLocks) Locks->TransUnlock();
    }
  } catch (...) {
    // A table whose changes could not be written stays in the transaction,
    // so that the caller's rollback drops them instead of leaving them in
    // the cache to be written later outside any transaction.
    FInTransaction = true;
    throw;
  }
  UnlockAll(true);
}

void TDataTable::RollbackTransaction() {
  if (ReadOnly || !FInTransaction) return;
  FInTransaction = false;
  const bool Local = !GetIsRemote();
  // The kept locks and the transaction byte are released even when the
  // headers cannot be reread; the first failure is raised afterwards.
  std::exception_ptr First;
  if (Local) KeepFirstFailure(First, [&] { FreeBuffers({.Adjust = true, .RereadHeaders = true}); });
  KeepFirstFailure(First, [&] { UnlockAll(true); });
  if (Local && Locks != nullptr && Directory->GetRestrictedTransaction())
    KeepFirstFailure(First, [&] { Locks->TransUnlock(); });
  if (First) std::rethrow_exception(First);
}

}  // namespace vorlex
