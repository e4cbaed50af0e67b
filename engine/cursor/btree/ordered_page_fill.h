// Laying entries that are already in key order onto a new page at once. A
// tree built from the leaves up fills each page before it begins the next;
// taking the page's fill one entry at a time (a slot inserted, the running
// compressed size updated, the slot taken out again when it overflowed)
// costs several times what the entries' sizes summed ahead and the slots
// written in one pass do. The page ends as that one-at-a-time fill leaves
// it: the same keys, records, key counts, compression counts and size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

class TPage;

// Fills Page, empty and of its level's type, with the first of Available
// entries: Keys holds their keys one after another (the page's key size
// each), Targets their records (a leaf) or child pages (a branch), Counts
// the keys below each (read only for a branch that keeps key counts). The
// page takes as many as fit, at least one, and the number is returned.
// REQUIRES: Available > 0 and the keys in the index's order.
std::size_t FillPageInOrder(TPage& Page, const char* Keys, const std::int32_t* Targets,
                            const std::int32_t* Counts, std::size_t Available);

}  // namespace vorlex
