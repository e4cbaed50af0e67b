/*
 * Tracks one table's read, write and transaction locks, and converts its name to and from its
 * entry in the lock file's list. The slot picks the byte ranges, and the owner does the actual
 * locking, retries included. HeldLocks tells which locks cover the table, while FOwnLocks marks
 * the write and transaction locks taken here rather than by a database-wide lock. Unlocking here
 * releases only what was taken here. Bits change only after the owner reports success, also when
 * it works without locking.
 */
#include "engine/storage/lockfile/data_table_locks.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/lock_regions.h"

namespace vorlex {

// The slot counts from 1. FindDataTable cuts the name it looks for to the same length, so an
// overlong name still finds its entry.
TDataTableLocks::TDataTableLocks(TDataDirectoryLocks* AOwner, std::int32_t ASlot,
                                 const std::string& ATableName)
    : Owner(AOwner), Slot(ASlot), TableName(ATableName.substr(0, MaxLockTableNameLength)) {}

// Name points into the caller's buffer and must be copied before that is released. With bytes 3,
// a, b, c left, 4 are needed and Position moves by 4; a length byte of 5 there would need 6, so
// the result is false and Position stays put.
bool TDataTableLocks::NextName(const std::uint8_t*& Position, const std::uint8_t* End,
                               std::string_view& Name) {
  if (Position >= End) return false;
  const std::size_t Length = *Position;
  if (static_cast<std::size_t>(End - Position) < 1 + Length) return false;
  Name = std::string_view(reinterpret_cast<const char*>(Position + 1), Length);
  Position += 1 + Length;
  return true;
}

bool TDataTableLocks::Read(const std::uint8_t*& Position, const std::uint8_t* End) {
  std::string_view Name;
  if (!NextName(Position, End, Name)) return false;
  TableName.assign(Name);
  return true;
}

// Does no bounds check: the caller sizes the buffer from the ImageSize sum. Position ends where
// the next entry starts.
void TDataTableLocks::Write(std::uint8_t*& Position) const {
  *Position++ = static_cast<std::uint8_t>(TableName.size());
  for (const char C : TableName) *Position++ = static_cast<std::uint8_t>(C);
}

std::int32_t TDataTableLocks::ImageSize() const {
  return 1 + static_cast<std::int32_t>(TableName.size());
}

void TDataTableLocks::RaiseLockError(std::uint16_t Code) const {
  RaiseEngineError(Code,
                   {.DatabaseName = Owner->GetProperDataDirectoryName(), .TableName = TableName});
}

// False means that a lock already covers the table and this call took none.
bool TDataTableLocks::ReadLock() {
  if ((HeldLocks & (HeldReadLock | HeldWriteLock | HeldTransLock)) != 0) return false;
  const TDataEngine& Engine = DataEngine();
  if (!Owner->ReadLock(ReadLockOffset, TableReadRegionStart(Engine, Slot),
                       Engine.TableSettings().TableReadLockRetryCount,
                       Engine.TableSettings().TableReadLockWaitTime)) {
    RaiseLockError(VORLEX_READLOCK);
  }
  HeldLocks |= HeldReadLock;
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if ((HeldLocks & HeldReadLock) == 0) return;
  // Needs the offset that ReadLock drew: with offset 5, the locked byte is the region's start plus
  // 4.
  if (!Owner->ReadUnlock(ReadLockOffset, TableReadRegionStart(DataEngine(), Slot))) {
    RaiseLockError(VORLEX_READUNLOCK);
  }
  HeldLocks &= static_cast<std::uint8_t>(~HeldReadLock);
}

// The result tells only whether this call took the transaction byte; false can also follow a newly
// taken write lock.
bool TDataTableLocks::WriteLock(bool WithTransactionByte) {
  // Every change of a table starts here: a database kept read-only by a
  // torn list says so before any write fails on a file opened for reading.
  Owner->CheckListIntact();
  if ((HeldLocks & HeldWriteLock) != 0) return false;
  const TDataEngine& Engine = DataEngine();
  const std::int64_t TransByte = TransLockByte(Engine, Slot);
  bool TookTransByte = false;
  if (WithTransactionByte && (HeldLocks & HeldTransLock) == 0) {
    if (!Owner->WriteLock(Engine.TableSettings().TableWriteLockRetryCount,
                          Engine.TableSettings().TableWriteLockWaitTime, 1, TransByte)) {
      RaiseLockError(VORLEX_WRITELOCK);
    }
    HeldLocks |= HeldTransLock;
    FOwnLocks |= HeldTransLock;
    TookTransByte = true;
  }
  if (!Owner->WriteLock(Engine.TableSettings().TableWriteLockRetryCount,
                        Engine.TableSettings().TableWriteLockWaitTime,
                        Engine.Limits().TableWriteLockSize, TableWriteRegionStart(Engine, Slot))) {
    // Without the write region the byte is given back, so a failed call leaves the locks as it
    // found them.
    if (TookTransByte) {
      Owner->WriteUnlock(1, TransByte);
      HeldLocks &= static_cast<std::uint8_t>(~HeldTransLock);
      FOwnLocks &= static_cast<std::uint8_t>(~HeldTransLock);
    }
    RaiseLockError(VORLEX_WRITELOCK);
  }
  HeldLocks |= HeldWriteLock;
  FOwnLocks |= HeldWriteLock;
  return TookTransByte;
}

void TDataTableLocks::WriteUnlock(bool WithTransactionByte) {
  if ((HeldLocks & HeldWriteLock) == 0 || (FOwnLocks & HeldWriteLock) == 0) return;
  const TDataEngine& Engine = DataEngine();
  if (!Owner->WriteUnlock(Engine.Limits().TableWriteLockSize,
                          TableWriteRegionStart(Engine, Slot))) {
    RaiseLockError(VORLEX_WRITEUNLOCK);
  }
  HeldLocks &= static_cast<std::uint8_t>(~HeldWriteLock);
  FOwnLocks &= static_cast<std::uint8_t>(~HeldWriteLock);
  // This also frees a byte taken earlier by TransLock. If that unlock fails, the write lock is
  // already gone and TransUnlock can still retry the byte.
  if (WithTransactionByte && (HeldLocks & HeldTransLock) != 0 && (FOwnLocks & HeldTransLock) != 0) {
    if (!Owner->WriteUnlock(1, TransLockByte(Engine, Slot))) RaiseLockError(VORLEX_WRITEUNLOCK);
    HeldLocks &= static_cast<std::uint8_t>(~HeldTransLock);
    FOwnLocks &= static_cast<std::uint8_t>(~HeldTransLock);
  }
}

bool TDataTableLocks::TransLock() {
  if ((HeldLocks & HeldTransLock) != 0) return false;
  const TDataEngine& Engine = DataEngine();
  if (!Owner->WriteLock(Engine.TableSettings().TableTransLockRetryCount,
                        Engine.TableSettings().TableTransLockWaitTime, 1,
                        TransLockByte(Engine, Slot))) {
    RaiseLockError(VORLEX_TRANSLOCK);
  }
  HeldLocks |= HeldTransLock;
  FOwnLocks |= HeldTransLock;
  return true;
}

void TDataTableLocks::TransUnlock() {
  if ((HeldLocks & HeldTransLock) == 0 || (FOwnLocks & HeldTransLock) == 0) return;
  if (!Owner->WriteUnlock(1, TransLockByte(DataEngine(), Slot))) {
    RaiseLockError(VORLEX_TRANSUNLOCK);
  }
  HeldLocks &= static_cast<std::uint8_t>(~HeldTransLock);
  FOwnLocks &= static_cast<std::uint8_t>(~HeldTransLock);
}

// FOwnLocks stays unchanged, so the entry's own unlocks leave the database-wide range alone.
void TDataTableLocks::SetDatabaseLock(std::uint8_t Bit) {
  HeldLocks |= Bit;
}

void TDataTableLocks::ClearDatabaseLock(std::uint8_t Bit) {
  // A lock the entry took itself stays marked as held after the database-wide one ends.
  if ((FOwnLocks & Bit) == 0) HeldLocks &= static_cast<std::uint8_t>(~Bit);
}

}  // namespace vorlex
