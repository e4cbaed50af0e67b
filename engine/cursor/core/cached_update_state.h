// TCachedUpdateState: what a cursor keeps of its cache of updates while the
// cache lives: the cache cursor with the private session and unnamed
// database it was made in, the source record number of each cache slot,
// and the error handler asked when applying a cached change fails. The
// cursor frees the cache when it closes; making, filling and applying the
// cache is TCachedUpdates' work (engine/cursor/cachedupdates), and the
// table streams ask the handler and read the source numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace vorlex {

class TCursorBlobs;
class TCursorRecords;
class TDataCursor;
class TDataDirectory;
class TDataSession;

// The cached-update error handler: the user data, the record number (0 for
// a record added in the cache), the record size, the record being applied
// (the handler may change it before answering retry), the target's current
// record image, the failure, the cause (0 insert, 1 update, 2 delete),
// whether the record is being retried, and the in-out answer: 0 raise the
// failure, 1 end the apply silently, 2 retry the record, 3 skip it. The
// result is not used.
using pCacheErrorCallback = bool (*)(std::intptr_t UserData, std::int32_t RecordNumber,
                                     std::uint16_t RecordSize, std::uint8_t* Record,
                                     std::uint8_t* CurrentRecord, const std::exception& Failure,
                                     std::uint8_t Cause, bool Retrying, std::uint8_t& Action);

class TCachedUpdateState {
 public:
  TCachedUpdateState(TCursorRecords& ARecords, TCursorBlobs& ABlobs);
  // Frees the cache; failures are dropped.
  ~TCachedUpdateState();
  TCachedUpdateState(const TCachedUpdateState&) = delete;
  TCachedUpdateState& operator=(const TCachedUpdateState&) = delete;

  void SetCacheErrorCallback(std::intptr_t UserData, pCacheErrorCallback Function) {
    CallbackData = UserData;
    Callback = Function;
  }
  bool HasCacheErrorCallback() const { return Callback != nullptr; }
  // Asks the handler about a failed mode-2 write; Action is 0 without one.
  // BLOB buffers still open on CurrentRecord are freed afterwards, also when
  // the handler fails.
  void CacheError(std::int32_t RecordNumber, std::uint8_t* Record, std::uint8_t* CurrentRecord,
                  const std::exception& Failure, std::uint8_t Cause, bool Retrying,
                  std::uint8_t& Action);
  // Closes and frees the cache cursor, closes the private database and ends
  // the private session, each when present; each step runs also when one
  // before it failed, and the first failure is raised at the end.
  void FreeCachedUpdates();

  // The cache's private session, database and cursor, each null until made.
  TDataSession* GetSession() const { return Session; }
  void SetSession(TDataSession* Value) { Session = Value; }
  TDataDirectory* GetDatabase() const { return Database; }
  void SetDatabase(TDataDirectory* Value) { Database = Value; }
  TDataCursor* GetCacheCursor() const { return CacheCursor.get(); }
  void SetCacheCursor(std::unique_ptr<TDataCursor> Value);

  // --- On the cache cursor ---------------------------------------------------
  // The source record number of each slot the fill wrote (slot 1 first);
  // slots never return to use in a cache table, so a later slot is a
  // record added in the cache.
  void SetSourceNumbers(std::vector<std::int32_t> Numbers) { SourceNumbers = std::move(Numbers); }
  // The source record number of Slot; 0 for a record added in the cache.
  std::int32_t SourceNumberOf(std::int32_t Slot) const {
    return Slot >= 1 && static_cast<std::size_t>(Slot) <= SourceNumbers.size()
               ? SourceNumbers[static_cast<std::size_t>(Slot) - 1]
               : 0;
  }

 private:
  TCursorRecords& Records;
  TCursorBlobs& Blobs;
  TDataSession* Session = nullptr;
  TDataDirectory* Database = nullptr;
  std::unique_ptr<TDataCursor> CacheCursor;
  std::intptr_t CallbackData = 0;
  pCacheErrorCallback Callback = nullptr;
  std::vector<std::int32_t> SourceNumbers;
};

}  // namespace vorlex
