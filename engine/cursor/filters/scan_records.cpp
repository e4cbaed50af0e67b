#include "engine/cursor/filters/scan_records.h"

#include <algorithm>

#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The bytes a scan reads at most in one go. Each read takes the table read
// lock again (three system calls with the look for a dead writer's
// journal, the costliest part of a read out of the file's view), while the
// copy itself costs little: runs of 64 KiB took the lock about once per
// 680 records of the usual size, and a whole-table scan of 10,000 records
// ran a quarter faster with one run. The area is the scan's alone and
// lives only while the scan runs; the lock is given back at the scan's own
// intervals however long the run.
constexpr int RunBytes = 1024 * 1024;

}  // namespace

TScanRecords::TScanRecords(const TCursorIdentity& AIdentity, TCursorNavigation& ANavigation,
                           TCursorRecords& ARecords, TScanReadAhead& AReadAhead,
                           std::int64_t Candidates)
    : Identity(AIdentity),
      Navigation(ANavigation),
      Records(ARecords),
      ReadAhead(AReadAhead),
      Table(*AIdentity.GetTable()),
      File(*Table.GetDataFile()),
      // A cached-updates table keeps its own books on the records it holds:
      // it reads through its cache alone.
      PastCache(!Table.GetIsRemote() && !AIdentity.Flags().IsCacheTable && File.IsOpen &&
                Candidates > File.CacheCapacity()) {}

TScanRecords::~TScanRecords() {
  Release();
}

void TScanRecords::Release() {
  if (Held != nullptr) Records.PutRecord(Held);
  Held = nullptr;
}

const std::uint8_t* TScanRecords::FromCache(std::int32_t Number) {
  // A read that meets another process's change is repeated once the caches
  // took the change in.
  while (!Records.GetRecord(Number, true, ReadForward, Held, false)) {
  }
  return Held->Bytes();
}

const std::uint8_t* TScanRecords::Get(std::int32_t Number) {
  Release();
  ReadAhead.At(Number);
  if (!PastCache || File.FindBuffer(Number) != nullptr) return FromCache(Number);
  if ((Number < First || Number >= First + Count) && !ReadRun(Number)) return FromCache(Number);
  return reinterpret_cast<const std::uint8_t*>(Area.get()) +
         static_cast<std::ptrdiff_t>(Number - First) * RecordSize;
}

bool TScanRecords::ReadRun(std::int32_t Number) {
  Count = 0;
  const int Used = File.GetIOBlocksUsed();
  if (Number < 1 || Number > Used) return false;
  // The read needs the table read lock, as the cache's own does; a change
  // it reveals dropped the caches, and the cache's read of the record
  // starts over.
  if (!Table.StrictChangeDetection() && Table.ReadLockDetectsChange(Identity.GetOwner()))
    return false;
  const int Size = File.GetIOBlockSize();
  if (Size <= 0) return false;
  // The run is the scan's own, not bound by what the cache can spare: up
  // to RunBytes of the scan's records, bridging the gaps a read ahead of
  // the cache would. Each read takes the read lock again after the scan
  // gave it back, so that longer runs take it fewer times.
  const int Limit = std::max({File.ReadAheadCapacity(), 1, RunBytes / Size});
  const int Want = std::clamp(Navigation.GetNumReadAheadRecords(Limit, TReadDirection::Forward), 1,
                              Used - Number + 1);
  const std::size_t Needed = static_cast<std::size_t>(Want) * static_cast<std::size_t>(Size);
  if (Needed > AreaSize) {
    Area = std::make_unique_for_overwrite<char[]>(Needed);
    AreaSize = Needed;
  }
  const int Got = File.ReadAt(File.BlockOffset(Number), Area.get(), Want * Size, true);
  File.CountReadPastCache();
  const int Blocks = std::max(Got, 0) / Size;
  if (Table.CipherContext() != nullptr) {
    for (int Block = 0; Block < Blocks; ++Block)
      File.DecipherImage(Area.get() + static_cast<std::ptrdiff_t>(Block) * Size, Size);
  }
  First = Number;
  Count = Blocks;
  RecordSize = Size;
  return Blocks > 0;
}

}  // namespace vorlex
