// TCachedUpdates: a private, editable copy of the records a cursor sees,
// applied to the real table in one go later. The copy is a temporary cache
// table in a private session and unnamed database that belong to the
// cursor (it keeps them in its TCachedUpdateState); it is filled through a
// mode-1 table stream, so each cached record keeps its source record's
// record ID and hash (its source record number is kept beside the table,
// by slot), and the cache table marks changed records (status 3) and
// deleted ones (status 1) instead of reusing their slots. Applying sends
// the cache's changed slots as a mode-2 stream to the source cursor, which
// deletes, updates or appends record by record and asks the cached-update
// error handler about every failure.
//
// Without a handler every failure is raised. The cache lives from the first
// GetCachedUpdatesCursor until FreeCachedUpdates or the cursor's close.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursor/core/cached_update_state.h"

namespace vorlex {

class TDataCursor;

class TCachedUpdates {
 public:
  explicit TCachedUpdates(TDataCursor& AOwner) : Owner(AOwner) {}
  TCachedUpdates(const TCachedUpdates&) = delete;
  TCachedUpdates& operator=(const TCachedUpdates&) = delete;

  // The cache cursor of the owner (an open source cursor): made on the first
  // call, refilled from the source on every call (cached changes are
  // discarded). A failure while making it frees everything again.
  TDataCursor& GetCachedUpdatesCursor();
  // Empties the cache table and fills it again from the owner's visible
  // records, keeping their numbers, record IDs and hashes.
  void PopulateCachedUpdates();
  // Refills the cache from the owner (other sessions' committed changes
  // come in) and writes the cache's pending changes back over it: changed
  // and deleted records keep their values, record IDs and hashes, so that
  // applying them later still finds concurrent changes of their source
  // records; added records stay added. Nothing without a cache. When a
  // pending change no longer fits (a unique key taken meanwhile), the cache
  // is left holding only the pending changes and the failure is raised.
  void RefreshCachedUpdates();
  // Called on a cache cursor: sends its changed slots to Target as a mode-2
  // stream. Nothing when the owner is not a cache table.
  void ApplyCachedUpdatesToCursor(TDataCursor& Target);

 private:
  void CreateCache();
  // PopulateCachedUpdates; answers the source record number of each slot
  // filled (slot 1 first).
  std::vector<std::int32_t> Refill();

  TDataCursor& Owner;
};

}  // namespace vorlex
