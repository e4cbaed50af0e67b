// The rules every index definition of a new or changed table structure must
// pass, normalising the accepted definitions in place: the primary index
// nameless and unique (the automatic one over the record ID when it has no
// fields), secondary names trimmed, field counts and key sizes derived, and
// slot 31 in the full-text index's fixed form.
#pragma once

#include <cstdint>

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

// Checks and normalises Indexes[0 ... IndexCount], then slot 31. Fields must
// have passed VerifyFieldInformation (their stored sizes are read). In slot
// order, raising the first failure:
// - slot 0: name emptied and Unique set; without fields it becomes the
//   automatic primary index;
// - a secondary index: name trimmed and cut to 60; 10022 unless it begins
//   with a letter; 10027 when another secondary index's trimmed name equals
//   it ignoring case;
// - the key field list (see SumKeyFields): 10023 or 12292;
// - 10026 for a key size outside 1 to 4106 or above
//   (IndexPageSize - 13) div 3;
// - a non-unique index adds 4 bytes for the record-ID suffix; FieldCount and
//   KeySize are set.
// Slot 31 gets the name "Sys Text", key size 68, compression 3 and no key
// statistics; its fields must be strings or memos (12292; an unknown number
// 10023); its FieldCount becomes the number of fields listed (none: no
// full-text index). An IndexCount above 30 raises 9487 before any slot is
// read. Errors carry the index name ("Primary" for slot 0).
void VerifyIndexInformation(const TTableErrorNames& Names, std::int32_t IndexPageSize,
                            TFieldList Fields, std::uint8_t IndexCount, TIndexSlots Indexes);

}  // namespace vorlex
