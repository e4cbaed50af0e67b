// TDataTableLocks: one table's entry in its database's lock file. The slot,
// the table name's position in the file's list, selects the table's bytes:
// readers lock one random byte of the slot's region, writers the whole
// region, and a transaction the slot's transaction byte. HeldLocks records
// what this database object holds of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

class TDataDirectoryLocks;

// Bits of TDataTableLocks::HeldLocks.
inline constexpr std::uint8_t HeldReadLock = 1;
inline constexpr std::uint8_t HeldWriteLock = 2;
inline constexpr std::uint8_t HeldTransLock = 4;

// Longest table name of the list: one length byte counts it.
inline constexpr std::size_t MaxLockTableNameLength = 255;

class TDataTableLocks {
 public:
  // The name is cut to MaxLockTableNameLength characters.
  TDataTableLocks(TDataDirectoryLocks* AOwner, std::int32_t ASlot, const std::string& ATableName);

  // Copies the name from a list image at Position (a length byte and the
  // characters) and moves Position past it; false, with nothing taken, when
  // the name runs past End.
  bool Read(const std::uint8_t*& Position, const std::uint8_t* End);
  // The name at Position of a list image, without copying it; false, with
  // Position left, when it runs past End.
  static bool NextName(const std::uint8_t*& Position, const std::uint8_t* End,
                       std::string_view& Name);
  // Copies the name into a list image at Position and moves Position past it.
  void Write(std::uint8_t*& Position) const;
  // Bytes the name takes in a list image.
  std::int32_t ImageSize() const;

  // False, locking nothing, while any read, write or transaction lock is
  // held; otherwise takes a read byte of the slot's region (raises 10225).
  bool ReadLock();
  // Releases the read lock when held (raises 10226).
  void ReadUnlock();
  // False when the write lock is held already. Otherwise locks the slot's
  // region, first with its transaction byte when WithTransactionByte and no
  // transaction lock is held; answers whether this call took the byte.
  // Raises 10227, and 8961 naming the lock file when the owner found its
  // list torn (the database can then only be read).
  bool WriteLock(bool WithTransactionByte);
  // Releases the region, and with WithTransactionByte the transaction byte
  // when it is held (raises 10228).
  void WriteUnlock(bool WithTransactionByte);
  // False when the transaction lock is held; otherwise takes the slot's
  // transaction byte (raises 10229).
  bool TransLock();
  // Releases the transaction byte when held (raises 10230).
  void TransUnlock();

  // The database-wide locks of the owner mark (and unmark) every entry;
  // locks that the entry took itself are left as they are.
  void SetDatabaseLock(std::uint8_t Bit);
  void ClearDatabaseLock(std::uint8_t Bit);

  TDataDirectoryLocks* Owner;
  std::int32_t Slot;
  std::string TableName;
  std::uint8_t HeldLocks = 0;
  std::uint16_t ReadLockOffset = 0;

 private:
  [[noreturn]] void RaiseLockError(std::uint16_t Code) const;

  // Which of HeldWriteLock and HeldTransLock this entry locked on its own
  // bytes, as opposed to holding them through a database-wide lock. Only
  // its own bytes are released by the entry's unlocks: the database-wide
  // ranges start where slot MaxTables's own bytes do, so releasing them
  // through an entry would free the whole database's lock.
  std::uint8_t FOwnLocks = 0;
};

}  // namespace vorlex
