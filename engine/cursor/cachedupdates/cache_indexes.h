// Which indexes of a source table a table made from it (a cache table, a
// copy) takes, and which of them may become its primary index.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

// Whether an index of the source may become the new table's primary index:
// the source's own primary index, or a unique secondary index. A
// non-unique index as a primary one would refuse the duplicate keys the
// source holds.
bool IndexCanBecomePrimary(const TIndexDefinition& Definition, bool IsSourcePrimary);

// The new table's index slots from the source's definitions (slot 0 the
// primary index, 1..SecondaryCount, 31 full text), each key field renumbered
// through NewPosition (old position - 1 -> new position, 0 when the field is
// not taken over). An index with a field not taken over is left out; the
// first index that can become the primary one does, the others stay
// secondary; without one the automatic primary index is used. Answers the
// number of secondary indexes.
std::uint8_t MapSourceIndexes(const std::vector<const TIndexDefinition*>& Source,
                              const std::vector<std::uint16_t>& NewPosition,
                              const TIndexDefinition* FullText,
                              std::array<TIndexDefinition, IndexSlotCount>& Slots);

}  // namespace vorlex
