// TBaseFile: the one object per file name that every opener in the process
// shares, handing out numbered handles, each with its own position. It
// serialises positioning with reading and writing (FileSection) and keeps the
// in-process table of locked byte ranges (LockSection), so that two openers
// of one process, even two sessions sharing the file, exclude each other.
// TPhysicalFile and TMemoryFile build the disk and in-memory files on it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/foundation/os/critical_section.h"
#include "engine/foundation/os/files/file_name_resolution.h"

namespace vorlex {

class TDataEngine;

// One locked range; End = Start + Length - 1.
struct TLockRecord {
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int64_t Length = 0;
};

// One opener's handle and its position.
struct THandleRecord {
  std::int32_t Handle = 0;
  std::int64_t Position = 0;
};

class TBaseFile {
 public:
  explicit TBaseFile(TDataEngine* AEngine);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // Results that are handles (>= 1) or 0 for success give a failure as the
  // negated engine error code of the failed system call (-11010 ...).
  virtual std::int64_t GetFileSize();
  virtual std::int32_t CreateNew();
  virtual std::int32_t Open();
  virtual void Close(std::int32_t Handle);
  virtual std::int32_t Rename(const std::string& NewName);
  virtual std::int32_t Delete();
  // Bytes transferred at the handle's position, which advances by them.
  virtual std::int32_t Read(std::int32_t Handle, void* Buffer, std::int32_t Count);
  // Bytes transferred from Offset, as a seek there and a read in one step:
  // the handle's position ends after them.
  virtual std::int32_t ReadAt(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                              std::int32_t Count);
  // ReadAt for a reader that positions every read itself: the answers are
  // ReadAt's, but every handle's position stays where it was, so that a
  // file may serve the read without looking the handle up or taking
  // FileSection. Such a read is then not serialised with a write of another
  // thread, just as a read is not with another process's writes: the
  // caller's table locks order them. Handle must be open on this file.
  virtual std::int32_t ReadAtOffset(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                                    std::int32_t Count);
  // A Count of 0 truncates the file at the handle's position.
  virtual std::int32_t Write(std::int32_t Handle, const void* Buffer, std::int32_t Count);
  virtual bool Flush(std::int32_t Handle);
  // Origin 0 from the start, 1 from the handle's position, 2 from the end;
  // another origin leaves the position. An unknown handle gives 0.
  virtual std::int64_t Seek(std::int32_t Handle, std::int64_t Offset, std::uint16_t Origin);
  // Never waits: false when any byte of the range is locked already.
  virtual bool Lock(std::int64_t Offset, std::int64_t Length);
  // Removes the lock that starts at Offset (its length is not compared);
  // false when no lock starts there.
  virtual bool Unlock(std::int64_t Offset, std::int64_t Length);
  // Removes every lock lying within the Length bytes from Offset, all of
  // them at once; false, removing nothing, when none lies there or one
  // reaches out of the range. The caller owns every lock of the range.
  virtual bool UnlockWithin(std::int64_t Offset, std::int64_t Length);
  // Copies Count bytes from Offset near the start of the file out of a view
  // that shows every opener's writes at once, without a system call; false
  // when the file keeps no such view (the caller reads them instead).
  virtual bool ReadMappedStart(std::int64_t Offset, void* Bytes, std::int32_t Count);
  // A hint that Count bytes from Offset are about to be read: a file that
  // reads out of memory starts bringing them into the processor's caches.
  // Nothing by default; never fails.
  virtual void Prefetch(std::int64_t /*Offset*/, std::int32_t /*Count*/) {}

  void LockFileSection();
  void UnlockFileSection();
  void LockLockSection();
  void UnlockLockSection();
  // Binary search of Locks by Start: true with the entry's index, or false
  // with the index where an entry starting at Offset would go.
  bool FindLock(std::int64_t Offset, int& Index) const;
  // The entries [First, End) of Locks that lie within the Length bytes from
  // Offset: false when none does or one reaches out of the range.
  bool LocksWithin(std::int64_t Offset, std::int64_t Length, int& First, int& End) const;
  // The handle's index in Handles; -1 for an unknown id.
  int GetHandlePos(std::int32_t Handle) const;

  // The engine whose registry holds the file, null for a file of its own; a
  // failure of an engine's file keeps its reason for the error to be raised
  // (PendingOSError). The file never calls the engine.
  TDataEngine* Engine;
  TOSCriticalSection LockSection;
  TOSCriticalSection FileSection;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool ReadOnlyAttribute = false;
  bool Temporary = false;
  bool Hidden = false;
  TNameMatch NameMatch = TNameMatch::AnyCase;
  TLinkUse Links = TLinkUse::Follow;
  std::string FileName;
  // Logical size of an in-memory file; disk files ask the system.
  std::int64_t FileSize = 0;
  // Sorted by Start. A deque: record locks come in descending offsets (a
  // record's byte lies below the one before it) and a transaction holds all
  // of them, so each new one goes to the front, which a vector would pay
  // for with a move of every lock held.
  std::deque<TLockRecord> Locks;
  std::uint16_t OpenCount = 0;
  std::vector<THandleRecord> Handles;
  std::int32_t LastHandle = 0;

 protected:
  // The point a seek with Origin counts from (Position is the handle's);
  // false for an origin that is none of 0, 1 and 2.
  bool SeekBase(std::uint16_t Origin, std::int64_t Position, std::int64_t& Base);
  // Adds a handle at position 0 and returns its id.
  std::int32_t AddHandle();
  void FreeLocks();
  void FreeHandles();
  // The negated engine code of the calling thread's last failed system call,
  // recorded in the engine for the error that the caller will raise.
  std::int32_t OSFailure();

 private:
  // Set once LastHandle has passed the largest id and started again at 1.
  bool FHandleIdsWrapped = false;
};

}  // namespace vorlex
