// The remote road of a cursor's operations. A cursor of a remote session
// reads and locks through the server: each operation below is one request,
// which carries the cursor's position and hands the reply's cursor info
// back to it. The wire layer installs its implementation here; without
// one, a remote operation fails as a connection that cannot be made
// (11280).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/lifecycle/cursor_bookmark_options.h"
#include "engine/cursor/lifecycle/cursor_flush_options.h"
#include "engine/cursor/remote/block_values.h"

namespace vorlex {

class TCursorIdentity;
class TDataCursor;
struct TIndexDefinition;

// Which block read a request asks for, and its arguments.
enum class TRemoteBlockKind : std::uint8_t { Next, Prior, First, Last, Absolute, Bookmark };
struct TRemoteBlockRead {
  TRemoteBlockKind Kind = TRemoteBlockKind::Next;
  std::int32_t RecordNumber = 0;   // Absolute
  std::int32_t Offset = 0;         // Bookmark
  const char* Bookmark = nullptr;  // Bookmark: GetBookmarkSize bytes
  bool ReturnToBookmark = false;   // Bookmark
};

// The full-text parameters a server holds for a table: the stop words (none
// given when HasWords is false) and the member characters of the two sets.
struct TRemoteTextIndexParams {
  bool HasWords = false;
  std::vector<std::string> StopWords;
  std::string SpaceChars;
  std::string IncludeChars;
};

// This side's part of a change the server made first.
using TLocalChange = std::function<void()>;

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
  // Raises only what the server answered (its close refused, as a table's
  // files that take no write refuse it): a connection that is lost, or
  // cannot be made again, ends the server's cursor with the session, and
  // there is nothing to tell.
  virtual void CloseCursor(TDataCursor& Cursor) = 0;
  // --- Moves and reads (Buffer may be null: no record wanted).
  virtual void SetToBegin(TDataCursor& Cursor) = 0;
  virtual void SetToEnd(TDataCursor& Cursor) = 0;
  virtual bool SetToRecordNumber(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual std::uint16_t GetNextRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual std::uint16_t GetPriorRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual std::uint16_t GetCurrentRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual void SetToDataCursor(TDataCursor& Cursor, TDataCursor& Other) = 0;
  virtual bool SetToBookmark(TDataCursor& Cursor, const char* Bookmark,
                             const TBookmarkMoveOptions& Options) = 0;
  virtual void SetIndexName(TDataCursor& Cursor, const std::string& Name) = 0;
  // --- Locks, buffers and sizes.
  virtual void LockTable(TDataCursor& Cursor) = 0;
  virtual void UnlockTable(TDataCursor& Cursor) = 0;
  virtual void UnlockRecord(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual bool LockSemaphore(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual bool UnlockSemaphore(TDataCursor& Cursor, std::int32_t N) = 0;
  virtual void FlushBuffers(TDataCursor& Cursor, const TCursorFlushOptions& Options) = 0;
  virtual void FlushOSBuffers(TDataCursor& Cursor) = 0;
  virtual std::int64_t GetTableSize(TDataCursor& Cursor) = 0;
  // --- Index management: the server changes its table; ApplyLocally then
  // makes the same change to this side's copy of the definitions, before
  // the reply's cursor info (whose bookmark is of the index the server
  // ends on) is taken.
  virtual void AddIndex(TDataCursor& Cursor, const TIndexDefinition& Definition,
                        const TRemoteAddIndex& Request, const TLocalChange& ApplyLocally) = 0;
  virtual void DeleteIndex(TDataCursor& Cursor, const std::string& Name,
                           const TLocalChange& ApplyLocally) = 0;
  virtual void DeleteAllIndexes(TDataCursor& Cursor, const TLocalChange& ApplyLocally) = 0;

  // --- Refresh, edits and posts. EditCurrentRecord begins an edit (the
  // server locks the record under pessimistic locking); the posts send the
  // caller's buffer and take the server cursor's new state.
  virtual void Refresh(TDataCursor& Cursor) = 0;
  virtual std::uint16_t EditCurrentRecord(TDataCursor& Cursor, std::uint8_t* Buffer) = 0;
  virtual void AppendRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool Reposition) = 0;
  virtual void ModifyRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool UnlockAfter,
                            bool Reposition) = 0;
  virtual void DeleteRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool Reposition) = 0;
  virtual void CancelRecord(TDataCursor& Cursor) = 0;
  // --- Find, locate and ranges (keys are KeyLength bytes of the current
  // index; Result may be null: no record wanted).
  virtual bool Find(TDataCursor& Cursor, const char* Key, std::int32_t FieldCount, bool Nearest,
                    std::uint16_t PartialLength, std::uint8_t* Result) = 0;
  virtual bool Locate(TDataCursor& Cursor, std::uint16_t FieldCount,
                      const std::uint16_t* FieldNumbers, const std::uint8_t* Search,
                      bool CaseInsensitive, std::uint16_t PartialLength, std::uint8_t* Result) = 0;
  virtual void SetRange(TDataCursor& Cursor, const char* StartKey, std::int32_t StartFieldCount,
                        const char* EndKey, std::int32_t EndFieldCount) = 0;
  virtual void ResetRange(TDataCursor& Cursor) = 0;
  // --- Full-text parameters of the server's table.
  virtual TRemoteTextIndexParams GetTextIndexParams(TDataCursor& Cursor) = 0;
  // --- Record blocks (see TRecordBlocks for the arrays and statuses).
  virtual std::uint16_t ReadRecordBlock(TDataCursor& Cursor, const TRemoteBlockRead& Read,
                                        std::int32_t& Count, std::uint8_t* Records,
                                        char* Bookmarks) = 0;
  virtual void RefreshRecordBlock(TDataCursor& Cursor, std::int32_t Count, std::uint8_t* Records,
                                  char* Bookmarks) = 0;
  virtual void AddRecordBlock(TDataCursor& Cursor, std::int32_t& Count, TBlockFieldValues Values,
                              std::uint8_t* Record, char* Bookmark) = 0;
  virtual void UpdateRecordBlock(TDataCursor& Cursor, std::int32_t& Count, TBlockFieldValues Values,
                                 std::uint8_t* Record, char* Bookmark) = 0;
  virtual void DeleteRecordBlock(TDataCursor& Cursor, std::int32_t Count, std::int32_t& Deleted,
                                 std::uint8_t* Records, char* Bookmarks) = 0;
  // --- The server cursor's end (the cursor's destructor; failures are the
  // caller's to swallow).
  virtual void FreeCursor(TDataCursor& Cursor) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteCursorRequests* InstallRemoteCursorRequests(TRemoteCursorRequests* Requests);
// The installed road; raises 11280 for Cursor's database when none is
// installed.
TRemoteCursorRequests& RemoteCursorRequests(const TCursorIdentity& Cursor);
// The same for a whole cursor (defined with the cursor).
TRemoteCursorRequests& RemoteCursorRequests(const TDataCursor& Cursor);

}  // namespace vorlex
