// Where a BLOB field keeps its reference inside a record image: after the
// null-flag byte, the 32-bit first block number (or an open BLOB's negated
// handle), then the 32-bit signature every block of its chain carries. The
// layout is part of the stored record.
#pragma once

#include <cstddef>

#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

// Offset of the signature within the field's value.
inline constexpr std::size_t BlobSignatureOffset = 4;

// Offset of the field's value (the first block number) in the record.
inline std::size_t BlobValueOffset(const TFieldDefinition& Field) {
  return static_cast<std::size_t>(Field.Offset) + 1;
}

}  // namespace vorlex
