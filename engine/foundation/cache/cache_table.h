// What the page cache of a table file needs from the table that owns the
// file: change detection under the table read lock, transaction and session
// settings, the written flag, the page cipher and the names used in errors.
// The table implements it; the cache knows nothing else about tables,
// sessions or cursors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

class TBufferedFile;
class TDataCursor;

// Count bytes of a file at Offset.
struct TFileRegion {
  std::int64_t Offset = 0;
  std::int64_t Count = 0;
};

class TCacheTable {
 public:
  virtual ~TCacheTable() = default;

  // False for a table of a remote session: its files keep no cache.
  virtual bool IsLocal() const = 0;
  // The cursor takes the table read lock before a block is read from disk;
  // true when that detected a change by another process (the table has then
  // refreshed its caches and the caller restarts its operation).
  virtual bool ReadLockDetectsChange(TDataCursor* Cursor) = 0;
  // The session already holds the read lock around every read operation.
  virtual bool StrictChangeDetection() const = 0;
  virtual bool InTransaction() const = 0;
  // The session flushes the operating system's buffers after each write.
  virtual bool ForceBufferFlush() const = 0;
  // The table has written to its files since it was opened or locked.
  virtual bool IsWritten() const = 0;
  virtual void MarkWritten() = 0;
  // The cipher context keyed with the table password; null when the table
  // is not encrypted.
  virtual void* CipherContext() const = 0;
  // The table as errors name it (a table made under a name of its own for
  // another, as a rebuild's, is named as that one).
  virtual std::string GetShownTableName() const = 0;
  virtual std::string GetDatabaseName() const = 0;

  // Called before Count bytes at Offset of File are overwritten, so that the
  // owner can first put what they hold now in safety (its journal); raises
  // to stop the write. Nothing by default.
  virtual void BeforeFileWrite(TBufferedFile& /*File*/, std::int64_t /*Offset*/,
                               std::int64_t /*Count*/) {}
  // Called once before a flush writes the Regions of File (each then still
  // announced by BeforeFileWrite just before it is written), so that the
  // owner can put all of them in safety at once. Nothing by default.
  virtual void BeforeFileWrites(TBufferedFile& /*File*/,
                                const std::vector<TFileRegion>& /*Regions*/) {}
  // Called before File is cut at Offset, so that the owner can first put
  // what the cut removes in safety. Nothing by default.
  virtual void BeforeFileCut(TBufferedFile& /*File*/, std::int64_t /*Offset*/) {}
  // Whether a full cache may write changes to make room; otherwise it grows
  // and the changes wait for the owner's flush.
  virtual bool WritesToMakeRoom() const { return !InTransaction(); }
};

}  // namespace vorlex
