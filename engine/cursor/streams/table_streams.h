// TTableStreams: a cursor's table streams (see stream_format.h). Saving
// writes the records the cursor sees, or in mode 2 every changed slot of a
// cached-updates table, into a new memory image; loading reads an image into
// the cursor's table, matching its fields by name and converting values
// whose type or size differs: mode 0 appends, mode 1 appends keeping record
// numbers, IDs and hashes, mode 2 deletes, updates and appends the source
// records a cache changed, asking the cursor's cached-update error handler
// about every failed write.
//
// Malformed streams raise 11312 with one of the stream messages; records
// written before stay. The cursor's index, range and position are restored
// on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cursor/streams/stream_format.h"

namespace vorlex {

class TDataCursor;

// How LoadFromStream reports and answers.
struct TStreamLoadOptions {
  bool WantsProgress = false;
  // Remote only: the server calls back for mode-2 failures (always asked
  // when the cursor has a handler); a local load always asks the cursor's
  // own handler.
  bool WantsCacheErrors = false;
  // When given, receives the record number of each record read (modes 1
  // and 2), in stream order. Not filled by a remote load.
  std::vector<std::int32_t>* Numbers = nullptr;
};

class TTableStreams {
 public:
  explicit TTableStreams(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTableStreams(const TTableStreams&) = delete;
  TTableStreams& operator=(const TTableStreams&) = delete;

  // The stream of the cursor's records in Mode, from its start (range and
  // filters apply); mode 2 visits every slot in use and writes those whose
  // status is not 0, each with its source record number when the cursor is
  // a cache (see TCachedUpdates). Needs an open cursor. A remote cursor's
  // server saves and sends the stream.
  std::vector<std::uint8_t> SaveToStream(TStreamMode Mode, bool WantsProgress = false);
  // Loads Size bytes at Buffer into the open cursor's table (a remote
  // cursor's server loads them). A Size of 0 only reports progress 100. 11312 for a malformed
  // stream, 9985 for a stream field the cursor lacks; write failures as the mode decides.
  void LoadFromStream(const std::uint8_t* Buffer, std::size_t Size, TStreamMode Mode,
                      const TStreamLoadOptions& Options = {});
  // Writes a cache's own mode-2 stream of changes back into the cache (this
  // cursor, local) after a refill whose slots hold the source records
  // SlotSources names (slot 1 first): each change of a source record goes
  // over the slot refilled from it, while that slot holds the same record
  // ID, keeping the values, record ID and hash the change had; a change
  // whose source record the refill no longer holds takes a new slot with
  // its record ID, a record added in the cache a new slot with a new ID.
  // Unique keys are checked as in any write; a failure is raised with the
  // changes written before it kept. Answers the source number of each new
  // slot in order (0 for an added record).
  std::vector<std::int32_t> ReplayCachedChanges(const std::uint8_t* Buffer, std::size_t Size,
                                                const std::vector<std::int32_t>& SlotSources);

 private:
  TDataCursor& Cursor;
};

}  // namespace vorlex
