// The cached-update error handler's question, asked by a mode-2 load.
#include "engine/cursor/cachedupdates/cached_updates.h"
#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

// Puts one failed change before the handler in Callback and passes its answer back through Action.
// The blob copies of CurrentRecord are freed on both ways out, so a handler that throws leaves
// none behind.
void TCachedUpdates::CacheError(std::int32_t RecordNumber, std::uint8_t* Record,
                                std::uint8_t* CurrentRecord, const std::exception& Failure,
                                std::uint8_t Cause, bool Retrying, std::uint8_t& Action) {
  // Without a handler the answer stays 0.
  Action = 0;
  const bool HasBlobs = Owner.Records().GetBlobFieldCount() > 0;
  try {
    if (Callback != nullptr)
      Callback(CallbackData, RecordNumber, Owner.GetRecordSize(), Record, CurrentRecord, Failure,
               Cause, Retrying, Action);
  } catch (...) {
    if (HasBlobs) Owner.FreeBlobCopies(CurrentRecord, TBlobFieldList::Logical);
    throw;
  }
  if (HasBlobs) Owner.FreeBlobCopies(CurrentRecord, TBlobFieldList::Logical);
}

}  // namespace vorlex
