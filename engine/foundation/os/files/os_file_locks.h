// Byte-range locks between processes on an open file handle. A lock never
// waits: it fails at once when any byte of the range is locked through
// another handle, in this process or another. Locks may lie beyond the end of
// the file (the engine places its lock regions just below 2^32 and 2^63 and
// never writes there). Inside one process the shared file objects keep a lock
// table in front of these calls, because all their openers share one handle.
#pragma once

#include <cstdint>

namespace vorlex {

// Locks Length bytes from Offset. False when any byte is locked by another
// handle or already by this one, and for an empty or negative range or one
// that runs past 2^63 - 1.
bool OSFileLock(std::int32_t Handle, std::int64_t Offset, std::int64_t Length);

// Unlocks a range; it must be exactly a range this handle locked, otherwise
// the answer is false and nothing changes.
bool OSFileUnlock(std::int32_t Handle, std::int64_t Offset, std::int64_t Length);

// Unlocks, with one system call, every range this handle locked that lies
// within Length bytes from Offset; false, with nothing changed, when none
// does or one reaches out of the range.
bool OSFileUnlockWithin(std::int32_t Handle, std::int64_t Offset, std::int64_t Length);

}  // namespace vorlex
