// The records a record scan judges, each once, in ascending order. A scan
// of more candidates than the data file's cache holds would only cycle them
// through the cache: every read of the file would evict as many cached
// records as it brings, and each of them be made a cache buffer (found a
// place, indexed, copied into) to be judged once and evicted again. Such a
// scan reads the file past the cache instead: a run of its records (up to
// 1 MiB, across the gaps of the set that a read ahead of the cache
// bridges, under the table read lock as a read of the cache is, counted as
// a read of the data file) goes into the scan's own area, and the records
// are judged there. The scan gives the read lock back at its regular
// intervals and the next read takes it again: fewer, longer reads take it
// fewer times. A record the cache holds is taken from the cache, whose
// changes win over the file; so is a record the file does not hold whole,
// and one met when taking the read lock found another process's change
// (the cache's read then starts over as it always does). A scan of fewer
// candidates reads through the cache, which keeps them for the cursor's
// moves that follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/cursor/navigation/scan_read_ahead.h"

namespace vorlex {

class TCursorIdentity;
class TCursorNavigation;
class TCursorRecords;
class TDataFile;
class TDataTable;
class TRecord;

class TScanRecords {
 public:
  // Candidates: how many records the scan reads.
  TScanRecords(const TCursorIdentity& AIdentity, TCursorNavigation& ANavigation,
               TCursorRecords& ARecords, TScanReadAhead& AReadAhead, std::int64_t Candidates);
  ~TScanRecords();
  TScanRecords(const TScanRecords&) = delete;
  TScanRecords& operator=(const TScanRecords&) = delete;

  // The image of record Number (its header first), valid until the next Get
  // or Release. Numbers come in ascending order, each once.
  const std::uint8_t* Get(std::int32_t Number);
  // Gives back the cache's record that the last Get handed out, if any.
  void Release();

 private:
  const std::uint8_t* FromCache(std::int32_t Number);
  // Reads the run that starts at Number into Area; false when the record is
  // to be taken from the cache instead.
  bool ReadRun(std::int32_t Number);

  const TCursorIdentity& Identity;
  TCursorNavigation& Navigation;
  TCursorRecords& Records;
  TScanReadAhead& ReadAhead;
  TDataTable& Table;
  TDataFile& File;
  bool PastCache;
  TRecord* Held = nullptr;
  // The records First ... First + Count - 1 as stored, deciphered, in
  // AreaSize bytes. Never filled before a read: a run of a megabyte would
  // otherwise be written twice.
  std::unique_ptr<char[]> Area;
  std::size_t AreaSize = 0;
  std::int32_t First = 0;
  std::int32_t Count = 0;
  std::int32_t RecordSize = 0;
};

}  // namespace vorlex
