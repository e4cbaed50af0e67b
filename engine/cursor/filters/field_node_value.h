// Copying a stored field of a record image into an expression node: the
// one reading of fixed-size and string fields that every column callback
// shares (cursor filters, SQL source tables). BLOB values are read by each
// caller its own way; an empty BLOB value is put here too.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

// Grows the node's value buffer to at least Size bytes.
inline void EnsureNodeRoom(TExpToken& Node, std::int32_t Size) {
  if (Node.ValueBufferSize < Size || Node.ValueData == nullptr) Node.ResizeValueBuffer(Size);
}

// An empty BLOB value: an empty text for a memo, no bytes for other BLOBs.
inline void PutEmptyBlobValue(const TFieldDefinition& Definition, TExpToken& Node) {
  EnsureNodeRoom(Node, 1);
  Node.ValueData[0] = '\0';
  Node.DataSize = Definition.SubType == VORLEX_SUBTYPE_MEMO ? 1 : 0;
}

// Copies the non-BLOB field Definition whose stored bytes (the has-value
// byte first) begin at Field: a string up to its NUL, other types whole
// (zeroed when NULL). Sets the node's ValueIsNull and DataSize.
inline void CopyStoredFieldValue(const TFieldDefinition& Definition, const std::uint8_t* Field,
                                 TExpToken& Node) {
  Node.ValueIsNull = Field[0] == 0;
  const std::int32_t Size = Definition.PhysicalSize;
  if (Definition.DataType == VORLEX_TYPE_ZSTRING) {
    const std::size_t Length =
        Node.ValueIsNull ? 0 : strnlen(reinterpret_cast<const char*>(Field + 1), Size);
    EnsureNodeRoom(Node, static_cast<std::int32_t>(Length) + 1);
    std::memcpy(Node.ValueData, Field + 1, Length);
    Node.ValueData[Length] = '\0';
    Node.DataSize = static_cast<std::int32_t>(Length) + 1;
    return;
  }
  EnsureNodeRoom(Node, Size);
  if (Node.ValueIsNull)
    std::memset(Node.ValueData, 0, static_cast<std::size_t>(Size));
  else
    std::memcpy(Node.ValueData, Field + 1, static_cast<std::size_t>(Size));
  Node.DataSize = Size;
}

}  // namespace vorlex
