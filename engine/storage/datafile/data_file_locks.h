// Where the byte-range locks of an open data file lie. Records, the whole
// table and semaphores are locked on bytes far beyond any data (the file's
// contents are never touched by them); the places follow the engine's lock
// constants, which depend on the file-size mode.
#pragma once

#include <cstdint>

namespace vorlex {

// The lock constants a data file places its locks with.
struct TDataFileLockLayout {
  std::int64_t DataFileMaxOffset = 0;
  std::int64_t TableLockSize = 0;
  std::int64_t SemaphoreLockOffset = 0;
  std::int32_t MaxSemaphores = 1024;
};

struct TLockRegion {
  std::int64_t Offset = 0;
  std::int64_t Length = 0;
};

// The one byte at DataFileMaxOffset - Number.
TLockRegion RecordLockRegion(const TDataFileLockLayout& Layout, std::int32_t Number);
// The bytes of the Count records from First on as one region (Count >= 1):
// record First's byte is its highest, record First + Count - 1's its lowest.
TLockRegion RecordRunLockRegion(const TDataFileLockLayout& Layout, std::int32_t First,
                                std::int32_t Count);
// The TableLockSize bytes from DataFileMaxOffset - TableLockSize: every record byte.
TLockRegion TableLockRegion(const TDataFileLockLayout& Layout);
// The one byte at SemaphoreLockOffset - Number.
TLockRegion SemaphoreLockRegion(const TDataFileLockLayout& Layout, std::int32_t Number);

}  // namespace vorlex
