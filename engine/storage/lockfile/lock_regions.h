// Where the locks of a database's lock file lie. Nothing is ever stored at
// these offsets: they are far beyond the table list and only locked. All
// places follow the engine's lock-region constants, which depend on the
// file-size mode.
#pragma once

#include <cstdint>

#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

// Highest value of the random byte number r of a read lock: a reader never
// locks the last byte of a 65,535-byte region.
inline constexpr std::uint16_t MaxReadLockOffset = 65534;

// Start of the lock file's own region; its read locks take one byte of it,
// its write lock all LockFileLockSize bytes.
inline std::int64_t LockFileRegionStart(const TDataEngine& Engine) {
  return Engine.Limits().TransLockOffset;
}

// The transaction byte of a table slot (1 to MaxTables).
inline std::int64_t TransLockByte(const TDataEngine& Engine, std::int32_t Slot) {
  return Engine.Limits().TransLockOffset - Slot;
}

// Start of a table slot's read region (a reader takes one byte of it).
inline std::int64_t TableReadRegionStart(const TDataEngine& Engine, std::int32_t Slot) {
  return Engine.Limits().TableReadLockOffset - Slot * Engine.Limits().TableReadLockSize;
}

// Start of a table slot's write region (a writer takes TableWriteLockSize bytes).
inline std::int64_t TableWriteRegionStart(const TDataEngine& Engine, std::int32_t Slot) {
  return Engine.Limits().TableWriteLockOffset - Slot * Engine.Limits().TableWriteLockSize;
}

// The database transaction lock: every slot's transaction byte.
inline std::int64_t AllTransLocksStart(const TDataEngine& Engine) {
  return Engine.Limits().TransLockOffset - Engine.Limits().MaxTables;
}

// The database transaction write lock: every slot's write region.
inline std::int64_t AllTableWriteLocksStart(const TDataEngine& Engine) {
  return Engine.Limits().TableWriteLockOffset - Engine.Limits().AllTableWriteLocksSize;
}

}  // namespace vorlex
