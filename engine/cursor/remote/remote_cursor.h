// The remote road of a cursor's operations. A cursor of a remote session
// reads and locks through the server: each operation below is one request,
// which carries the cursor's position and hands the reply's cursor info
// back to it. The wire layer installs its implementation here; without
// one, a remote operation fails as a connection that cannot be made
// (11280).
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TDataCursor;
struct TIndexDefinition;

// What an add-index request tells the server besides the definition.
struct TRemoteAddIndex {
  bool Primary = false;       // request 600, else 610
  bool WantProgress = false;  // the client answers progress callbacks
  bool WantDataLost = false;  // the client answers data-lost questions
};

class TRemoteCursorRequests {
 public:
  virtual ~TRemoteCursorRequests() = default;
  // Each runs one request under the session's request lock and raises the
  // server's error.
  // --- Lifecycle: the server cursor's handle, its open and its close.
  virtual void CreateCursor(TDataCursor& Cursor) = 0;
  virtual void OpenCursor(TDataCursor& Cursor) = 0;
  virtual void CloseCursor(TDataCursor& Cursor) = 0;
  // --- Moves and reads (Buffer may be null: no record wanted).
  virtual void SetToBegin(TDataCursor& Cursor) = 0;
  virtual void SetToEnd(TDataCursor& Cursor) = 0;
  virtual bool SetToRecordNumber(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual std::uint16_t GetNextRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual std::uint16_t GetPriorRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual std::uint16_t GetCurrentRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual void SetToDataCursor(TDataCursor& Cursor, TDataCursor& Other) = 0;
  virtual bool SetToBookmark(TDataCursor& Cursor, const char* Bookmark, bool KeepCracks,
                             bool NoChangeDetection) = 0;
  virtual void SetIndexName(TDataCursor& Cursor, const std::string& Name) = 0;
  // --- Locks, buffers and sizes.
  virtual void LockTable(TDataCursor& Cursor) = 0;
  virtual void UnlockTable(TDataCursor& Cursor) = 0;
  virtual void UnlockRecord(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual bool LockSemaphore(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual bool UnlockSemaphore(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual void FlushBuffers(TDataCursor& Cursor, bool Force, bool Trim, bool DataChanged,
                            bool IndexChanged, bool BlobChanged) = 0;
  virtual void FlushOSBuffers(TDataCursor& Cursor) = 0;
  virtual std::int64_t GetTableSize(TDataCursor& Cursor) = 0;
  // --- Index management: the server changes its table; the caller then
  // applies the same change to its own copy of the definitions.
  virtual void AddIndex(TDataCursor& Cursor, const TIndexDefinition& Definition,
                        const TRemoteAddIndex& Request) = 0;
  virtual void DeleteIndex(TDataCursor& Cursor, const std::string& Name) = 0;
  virtual void DeleteAllIndexes(TDataCursor& Cursor) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteCursorRequests* InstallRemoteCursorRequests(TRemoteCursorRequests* Requests);
// The installed road; raises 11280 for Cursor's database when none is
// installed.
TRemoteCursorRequests& RemoteCursorRequests(const TDataCursor& Cursor);

}  // namespace vorlex
