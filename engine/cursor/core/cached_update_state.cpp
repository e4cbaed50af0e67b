// The cache of updates a cursor keeps: its error handler's question, asked
// by a mode-2 load, and letting the cache go. Kept with the cursor because
// every cursor frees its cache when it closes.
#include "engine/cursor/core/cached_update_state.h"

#include <exception>
#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

// Both are kept as references, so they must outlive every call to CacheError.
TCachedUpdateState::TCachedUpdateState(TCursorRecords& ARecords, TCursorBlobs& ABlobs)
    : Records(ARecords), Blobs(ABlobs) {}

// Destructors are noexcept by default, so an exception leaving here would end the program.
TCachedUpdateState::~TCachedUpdateState() {
  try {
    FreeCachedUpdates();
  } catch (...) {
    // The owner goes on closing.
  }
}

// A cursor held before is destroyed by the assignment, without the explicit CloseCursor that
// FreeCachedUpdates makes.
void TCachedUpdateState::SetCacheCursor(std::unique_ptr<TDataCursor> Value) {
  CacheCursor = std::move(Value);
}

void TCachedUpdateState::CacheError(std::int32_t RecordNumber, std::uint8_t* Record,
                                    std::uint8_t* CurrentRecord, const std::exception& Failure,
                                    std::uint8_t Cause, bool Retrying, std::uint8_t& Action) {
  // Set before the handler runs, so a handler that leaves Action alone also answers 0.
  Action = 0;
  const bool HasBlobs = Records.GetBlobFieldCount() > 0;
  try {
    if (Callback != nullptr)
      Callback(CallbackData, RecordNumber, Records.GetRecordSize(), Record, CurrentRecord, Failure,
               Cause, Retrying, Action);
  } catch (...) {
    if (HasBlobs) Blobs.FreeBlobCopies(CurrentRecord, TBlobFieldList::Logical);
    throw;
  }
  if (HasBlobs) Blobs.FreeBlobCopies(CurrentRecord, TBlobFieldList::Logical);
}

// Runs from the inside out: the cursor goes before the database it was made in, and the database
// before its session, which CloseDataDirectory is called on.
void TCachedUpdateState::FreeCachedUpdates() {
  std::exception_ptr Failure;
  if (CacheCursor) {
    // Each member is emptied before its close is tried, so a second call, such as the destructor's
    // after a failure, doesn't close the same thing twice.
    std::unique_ptr<TDataCursor> Cache = std::move(CacheCursor);
    try {
      Cache->CloseCursor(true);
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  if (Database != nullptr) {
    TDataDirectory* Held = Database;
    Database = nullptr;
    try {
      Session->CloseDataDirectory(Held, true);
    } catch (...) {
      // A later failure is dropped in favour of the first, which is more likely the cause.
      if (!Failure) Failure = std::current_exception();
    }
  }
  if (Session != nullptr) {
    TDataSession* Held = Session;
    Session = nullptr;
    try {
      DataEngine().CloseDataSession(Held);
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace vorlex
