// The cursor-side helpers the stream's saving and loading share: the number
// under which the cursor's field functions find a logical field, and the
// field's has-value flag and stored bytes in a record image.
#pragma once

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

// The number the cursor's field and BLOB functions take for the field at
// logical position Pos: its field number under field-number mapping, else
// the position.
inline std::uint16_t StreamFieldKey(TDataCursor& Cursor, std::uint16_t Pos) {
  return Cursor.Flags().FieldNumberMapping ? Cursor.GetFieldDefinitionByPos(Pos)->FieldNo : Pos;
}

}  // namespace vorlex
