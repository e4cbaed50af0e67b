// TDataDirectoryLocks: a local database's lock file and its list of tables.
//
// Processes that share a database coordinate through one small file in the
// database directory. It holds a change counter and the list of the
// database's table names; a name's position in the list, its slot, selects
// the bytes of the file that stand for the table. Those bytes are never read
// or written, only locked with the shared file object's byte-range locks,
// which exclude other processes and other sessions of this process alike.
//
// File layout (little-endian):
//   0  int32  change counter, wrap-incremented before every write of the list
//   4  int32  list size: 4 + the sum over all names of (1 + name length)
//   8  ...    the names, each a length byte and its characters
//
// Names are only ever appended, so a slot never changes while the file
// exists: the file is made once, whole, and never made anew over an existing
// one. A file found without a list (cut or emptied) is given one again only
// by an opener that has it to itself: while others use it, the slots they
// hold stand, and the file counts as torn. When the file cannot be made,
// opened or read (or is read-only), NoLocking is set: the database is then
// read-only and every lock succeeds without locking. A torn list (a size or
// names that do not fit together or the file) keeps it read-only for good,
// since nobody can tell which slots its names had; a table write lock then
// says so (8961, naming the file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/lockfile/data_table_locks.h"
#include "engine/storage/lockfile/lock_file_database.h"

namespace vorlex {

// Tries of a lock of the lock file itself beyond the first, and the pause
// between two tries in milliseconds.
inline constexpr std::int32_t LockFileRetryCount = 32768;
inline constexpr std::uint32_t LockFileWaitTime = 3;
// Bytes of the counter and the list size: a shorter file holds no list yet.
inline constexpr std::int64_t ListHeaderSize = 8;
// Attempts to open an existing lock file, and the pause after a failed one.
inline constexpr int LockFileOpenAttempts = 11;
inline constexpr std::uint32_t LockFileOpenWaitTime = 100;

class TDataDirectoryLocks {
 public:
  // Makes the file object and the empty list; Open follows.
  explicit TDataDirectoryLocks(TLockFileDatabase* ADirectory);
  // Releases what the entries still hold and closes the lock file.
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Creates the lock file with every table of the database when there is
  // none, then opens it shared and reads its list. Never raises: a lock file
  // that cannot be used sets NoLocking.
  void Open();

  // The entry of TableName, appended to the file's list when it is not there
  // yet (under the lock file's write lock). Raises 9480 past MaxTables.
  TDataTableLocks* AddDataTable(const std::string& TableName);
  // The list index of the entry with that file name (case-insensitive), or -1.
  int FindDataTable(const std::string& Name) const;
  // Raises 9480 when the list holds MaxTables names already.
  void CheckTableLimit();
  // Replaces the list by one entry per table of the database, in its order.
  void PopulateDataTables();
  // Appends the names that the file lists beyond this object's list; nothing
  // when the file's counter is the one last seen. A torn list raises 8961
  // naming the lock file, and adds nothing.
  void ReadDataTables();
  // Writes the whole list with the next counter value.
  void WriteDataTables();

  // The lock file's own locks (raise 10221 to 10224).
  void ReadLockFile();
  void ReadUnlockFile();
  void WriteLockFile();
  void WriteUnlockFile();

  // Locks one random byte Start + r - 1 (r in 1 to 65534, stored in Offset),
  // drawing a new r for each of up to Retries more tries Wait ms apart.
  bool ReadLock(std::uint16_t& Offset, std::int64_t Start, std::int32_t Retries,
                std::uint32_t Wait);
  bool ReadUnlock(std::uint16_t Offset, std::int64_t Start);
  // Locks Length bytes from Start, with up to Retries more tries Wait ms apart.
  bool WriteLock(std::int32_t Retries, std::uint32_t Wait, std::int64_t Length, std::int64_t Start);
  bool WriteUnlock(std::int64_t Length, std::int64_t Start);

  // Every slot's transaction byte at once (raise 10229 and 10230).
  void TransLockDataDirectory();
  void TransUnlockDataDirectory();
  // Every slot's write region at once (raise 10229 and 10230).
  void TransWriteLockDataDirectory();
  void TransWriteUnlockDataDirectory();

  std::string GetProperDataDirectoryName() const;
  // Whether this object holds the database transaction write lock, which
  // covers every slot's write region (also of entries added since).
  bool HoldsAllTableWriteLocks() const { return (FDatabaseLocks & HeldWriteLock) != 0; }

  // Whether Open found the list torn (NoLocking is then set as well).
  bool ListTorn() const { return FListTorn; }
  // Raises 8961 naming the lock file when Open found the list torn: the
  // database can only be read.
  void CheckListIntact() const;
  // Raises unless the database's tables may be changed: 8961 as above, or
  // 11013 naming the database's folder when its lock file cannot be used
  // for locking at all.
  void CheckWritable() const;

  TLockFileDatabase* Directory;
  std::unique_ptr<TEngineFile> LockFile;
  // Work buffer of the list's image while it is read or written.
  std::vector<std::uint8_t> Buffer;
  // The counter of the list last read or written; 0 before the first read.
  std::int32_t ChangeCounter = 0;
  std::uint16_t LockFileReadOffset = 0;
  // Entries in slot order: entry i has slot i + 1.
  std::vector<std::unique_ptr<TDataTableLocks>> Tables;
  bool NoLocking = false;

 private:
  [[noreturn]] void RaiseDirectoryError(std::uint16_t Code) const;
  [[noreturn]] void RaiseLockFileError(std::uint16_t Code) const;
  // Makes the lock file with its first list unless one exists already by
  // now; false when this call made none.
  bool CreateLockFile();
  // Reads the list of the opened lock file, or writes a first one when the
  // file holds none (WriteFirstList).
  void LoadDataTables();
  // Gives the opened lock file, found without a list, a first one, but only
  // when no other opener (of any process) has the file open; raises 8961
  // naming the file otherwise. Leaves the file open shared again.
  void WriteFirstList();
  // Writes the whole list with the next counter value into File, flushed to
  // disk.
  void WriteList(TEngineFile& File);
  void ShrinkBuffer();
  // A database-wide range lock (raises 10229) and its unlock (raises 10230),
  // marking every entry with Bit.
  void LockDatabaseRange(std::uint8_t Bit, std::int32_t Retries, std::uint32_t Wait,
                         std::int64_t Length, std::int64_t Start);
  void UnlockDatabaseRange(std::uint8_t Bit, std::int64_t Length, std::int64_t Start);

  // HeldTransLock and HeldWriteLock for the database-wide locks held.
  std::uint8_t FDatabaseLocks = 0;
  bool FListTorn = false;
};

// One random read byte number r: max(1, uniform 0 to 65534).
std::uint16_t RandomReadLockOffset();

}  // namespace vorlex
