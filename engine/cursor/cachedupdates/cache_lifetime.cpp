// Letting a cursor's cache of updates go. Kept apart from the filling and
// applying: every cursor frees its cache when it closes, and only cursors
// that use a cache need the stream code.
#include <exception>
#include <memory>

#include "engine/cursor/cachedupdates/cached_updates.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TCachedUpdates::~TCachedUpdates() {
  try {
    FreeCachedUpdates();
  } catch (...) {
    // The owner goes on closing.
  }
}

void TCachedUpdates::FreeCachedUpdates() {
  // Each step runs also when one before it failed; the first failure is
  // raised at the end.
  std::exception_ptr Failure;
  if (CacheCursor) {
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
