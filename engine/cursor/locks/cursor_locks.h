// TCursorLocks: the cursor's side of locking and buffering. It decides when
// the table's locks are called (never for an exclusive cursor or read-only
// files, which nobody else can change; semaphores always), and when a lock
// reveals another session's changes it refreshes the cursor: the new
// update stamps, the range and filters, and the current record found
// again. It also flushes and drops the table's caches and reports the
// sizes of its files.
#pragma once

#include <cstdint>

#include "engine/cursor/lifecycle/cursor_flush_options.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/cursor_upkeep.h"
#include "engine/cursor/lifecycle/update_stamps.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/table/table_buffer_options.h"

namespace vorlex {

class TDataCursor;

// Where a record unlock of a remote cursor goes: to the server as well, or
// to the local lock bookkeeping only (after a request that had the server
// unlock the record already). A local cursor's unlock is the same either way.
enum class TUnlockReach : std::uint8_t { Everywhere, LocalOnly };

class TCursorLocks {
 public:
  TCursorLocks(TCursorIdentity& AIdentity, const TCursorUpkeep& AUpkeep, TUpdateStamps& AStamps,
               TCursorRecords& ARecords)
      : Identity(AIdentity), Upkeep(AUpkeep), Stamps(AStamps), Records(ARecords) {}
  TCursorLocks(const TCursorLocks&) = delete;
  TCursorLocks& operator=(const TCursorLocks&) = delete;

  // --- Table read and write locks ----------------------------------------------
  // The read lock; a change it reveals (or new stamps) refreshes the cursor.
  void ReadLockTable();
  // The read lock the page cache takes before it reads from the files:
  // whether the table found its files changed (the caller starts over).
  // No refresh: the caller is in the middle of a walk.
  bool InternalReadLockTable();
  void ReadUnlockTable();
  // The write lock the cursor's user holds across several changes (holds
  // nest; see TDataTable::HoldWriteLock); a change it reveals (or new stamps)
  // refreshes the cursor. Unlocking without a hold releases the lock as
  // the table's unlock does.
  void WriteLockTable();
  void WriteUnlockTable();
  // The write lock a single change (a post, written full-text parameters)
  // takes and lets go around itself: a refresh as above, but no hold, and
  // the unlock leaves a lock the user holds taken.
  void InternalWriteLockTable();
  void InternalWriteUnlockTable();

  // --- Record and table locks ----------------------------------------------------
  // Locks record N (0: the current record); 10258 when it is locked by this
  // session already or cannot be had after the session's retries.
  void LockRecord(std::int32_t N);
  // 10242 when this session holds no lock of N.
  void UnlockRecord(std::int32_t N, TUnlockReach Reach = TUnlockReach::Everywhere);
  // For N, the slot an append is about to fill, right after its write
  // began (the cursor's stamps checked, so no refresh can be due): true
  // when LockRecord(N) and UnlockRecord(N) together would leave
  // nothing but what this leaves, so that the append takes neither. That
  // is a cursor that takes no record locks, or a transaction whose run of
  // appended slots holds N already (the lock then kept to its end). False,
  // with nothing taken, otherwise.
  bool KeepAppendedRecordLock(std::int32_t N);
  // Whether this session holds the current record's lock.
  bool RecordIsLocked() const;
  // The whole-table lock against other writers: 10241 while this session
  // holds it or any record lock, or when it cannot be had.
  void LockTable();
  // 10242 without the lock.
  void UnlockTable();
  bool TableIsLocked() const;

  // --- Semaphores: numbered application locks 1 ... 1,024 -------------------
  // False for a number outside the range or a lock that cannot be had.
  bool LockSemaphore(std::int32_t N);
  bool UnlockSemaphore(std::int32_t N);

  // --- Buffers -------------------------------------------------------------------
  // Writes the changed buffers and the headers of the files named changed;
  // an exclusive cursor without Force only raises the named files' update
  // stamps, keeping its buffers. Either way the cursor takes the new stamps
  // as its own.
  // (Five flags: taken by value, they travel in one register.)
  void FlushBuffers(TCursorFlushOptions Options);
  void FlushOSBuffers();
  void FreeBuffers(const TFreeBuffersOptions& Options);

  // --- Sizes ---------------------------------------------------------------------
  // The three files together; 0 for a closed cursor.
  std::int64_t GetTableSize() const;
  std::int32_t GetPhysicalRecordsUsed() const;
  std::int32_t GetPhysicalPagesUsed() const;
  std::int32_t GetPhysicalBlocksUsed() const;

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // The cursor a remote request carries.
  TDataCursor& RemoteCursor() const { return *Identity.GetOwner(); }
  // Exclusive cursors and read-only files take no table or record locks.
  bool Unlocked() const;
  // Refreshes the cursor when Changed or when its stamps are no longer the
  // table's.
  void RefreshAfterLock(bool Changed);

  TCursorIdentity& Identity;
  const TCursorUpkeep& Upkeep;
  TUpdateStamps& Stamps;
  TCursorRecords& Records;
};

}  // namespace vorlex
