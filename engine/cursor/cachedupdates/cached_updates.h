// TCachedUpdates: a private, editable copy of the records a cursor sees,
// applied to the real table in one go later. The copy is a temporary cache
// table in a private session and unnamed database that belong to the
// cursor; it is filled through a mode-1 table stream, so each cached record
// keeps its source record's record ID and hash (its source record number
// is kept beside the table, by slot), and the cache table marks changed
// records (status 3) and deleted ones (status 1) instead of reusing their
// slots. Applying sends the cache's changed slots as a mode-2 stream to
// the source cursor, which deletes, updates or appends
// record by record and asks the cached-update error handler about every
// failure.
//
// Without a handler every failure is raised. The cache lives from the first
// GetCachedUpdatesCursor until FreeCachedUpdates or the cursor's close.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace vorlex {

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

class TCachedUpdates {
 public:
  explicit TCachedUpdates(TDataCursor& AOwner) : Owner(AOwner) {}
  // Frees the cache; failures are dropped.
  ~TCachedUpdates();
  TCachedUpdates(const TCachedUpdates&) = delete;
  TCachedUpdates& operator=(const TCachedUpdates&) = delete;

  // The cache cursor of the owner (an open source cursor): made on the first
  // call, refilled from the source on every call (cached changes are
  // discarded). A failure while making it frees everything again.
  TDataCursor& GetCachedUpdatesCursor();
  // Empties the cache table and fills it again from the owner's visible
  // records, keeping their numbers, record IDs and hashes.
  void PopulateCachedUpdates();
  // Called on a cache cursor: sends its changed slots to Target as a mode-2
  // stream. Nothing when the owner is not a cache table.
  void ApplyCachedUpdatesToCursor(TDataCursor& Target);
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
  // the private session, each when present.
  void FreeCachedUpdates();
  TDataCursor* GetCacheCursor() const { return CacheCursor.get(); }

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
  void CreateCache();

  TDataCursor& Owner;
  TDataSession* Session = nullptr;
  TDataDirectory* Database = nullptr;
  std::unique_ptr<TDataCursor> CacheCursor;
  std::intptr_t CallbackData = 0;
  pCacheErrorCallback Callback = nullptr;
  std::vector<std::int32_t> SourceNumbers;
};

}  // namespace vorlex
