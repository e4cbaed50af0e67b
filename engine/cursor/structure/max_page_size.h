// The index page size a new result table needs for its longest key.
#pragma once

#include <cstdint>

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

// Makes a primary index without fields the automatic one, then takes the key
// size of Indexes[0 ... IndexCount] as the index rules count it (deriving
// each named field's stored size first), 4 more for a non-unique index, and
// answers 4096 when the largest is at most 256 bytes, 8192 when at most 512,
// else 16384. The key field lists must name fields of the list: a number that
// names none raises 10023 (a BLOB key field 12292); an IndexCount above 30
// raises 9487.
std::int32_t GetMaxPageSize(const TTableErrorNames& Names, TFieldList Fields,
                            std::uint8_t IndexCount, TIndexSlots Indexes);

}  // namespace vorlex
