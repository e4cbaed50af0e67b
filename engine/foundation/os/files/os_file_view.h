// A read-only shared view of the first bytes of an open file. The view shows
// what any opener, in this process or another, writes to those bytes through
// the system at once, so a value that others keep moving there (a header's
// update stamp) can be looked at without a system call per look.
//
// Contract: the view stays readable only while the file keeps at least
// Length bytes; whoever holds a view drops it before cutting the file shorter
// and before closing the handle.
#pragma once

#include <cstdint>

namespace vorlex {

// Maps bytes 0 ... Length - 1 of the file behind Handle. Null when the handle
// is unknown, the file is shorter than Length, Length is not positive or the
// system refuses (the caller then reads the bytes instead).
const std::uint8_t* OSMapFileStart(std::int32_t Handle, std::int32_t Length);

// Drops a view made by OSMapFileStart with the same Length; null does nothing.
void OSUnmapFileStart(const std::uint8_t* View, std::int32_t Length);

}  // namespace vorlex
