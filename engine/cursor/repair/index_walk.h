// The walk of one whole index after the record pass of verify and repair:
// every page reached once from the root, level by level, checked for its
// type, its sibling links, its key counts and the order of its keys, and
// the leaf keys counted against the live records.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

// Makes Slot the cursor's current index and walks it. True when the index
// is sound and holds exactly LiveCount keys (an index of no live record has
// no root); false for any fault, also one that raises on the way.
bool WalkIndex(TDataCursor& Cursor, std::uint8_t Slot, std::int32_t LiveCount);

}  // namespace vorlex
