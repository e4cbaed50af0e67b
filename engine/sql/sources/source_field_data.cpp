// The field callbacks through which join filters, scan expressions and
// WHERE conditions read the columns of the source tables' current records.
#include <cstring>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

void EnsureRoom(TExpToken& Node, std::int32_t Size) {
  if (Node.ValueBufferSize < Size || Node.ValueData == nullptr) Node.ResizeValueBuffer(Size);
}

void ReadNullValue(TExpToken& Node) {
  EnsureRoom(Node, 1);
  Node.ValueData[0] = '\0';
  Node.ValueIsNull = true;
}

// The whole BLOB of a field (a memo closed by a 0 byte).
void ReadBlobValue(TDataCursor& Cursor, const TFieldDefinition& Definition, std::uint8_t* Record,
                   TExpToken& Node) {
  const bool Memo = Definition.SubType == VORLEX_SUBTYPE_MEMO;
  if (Node.ValueIsNull) {
    EnsureRoom(Node, 1);
    Node.ValueData[0] = '\0';
    Node.DataSize = Memo ? 1 : 0;
    return;
  }
  TBlobOpenOptions Options;
  Options.Fields = TBlobFieldList::Physical;
  const std::int32_t Size = Cursor.OpenBlob(Definition.FieldNo, Record, Options);
  try {
    EnsureRoom(Node, Size + 1);
    const std::int32_t Read = Size > 0
                                  ? Cursor.GetBlob(Definition.FieldNo, Record, 0, Node.ValueData,
                                                   Size, TBlobFieldList::Physical)
                                  : 0;
    Node.ValueData[Read] = '\0';
    Node.DataSize = Memo ? Read + 1 : Read;
  } catch (...) {
    Cursor.FreeBlob(Definition.FieldNo, Record, TBlobFieldList::Physical);
    throw;
  }
  Cursor.FreeBlob(Definition.FieldNo, Record, TBlobFieldList::Physical);
}

}  // namespace

bool EvaluateExpressionFieldData(std::uint32_t UserData, void* RecordBuffer, TExpToken& Node) {
  static_cast<void>(UserData);
  static_cast<void>(RecordBuffer);
  auto* Source = static_cast<TSourceTable*>(Node.SourceTable);
  TDataCursor* Cursor = Source != nullptr ? Source->GetCursor() : nullptr;
  std::uint8_t* Record = Source != nullptr ? Source->GetCurRecordBuffer() : nullptr;
  const TFieldDefinition* Definition = Cursor != nullptr && Record != nullptr
                                           ? Cursor->GetPhysicalFieldDefinition(Node.FieldNumber)
                                           : nullptr;
  if (Definition == nullptr) {
    ReadNullValue(Node);
    return true;
  }
  const std::uint8_t* Field = Record + Definition->Offset;
  Node.ValueIsNull = Field[0] == 0;
  const std::int32_t Size = Definition->PhysicalSize;
  switch (Definition->DataType) {
    case VORLEX_TYPE_ZSTRING: {
      const std::size_t Length =
          Node.ValueIsNull ? 0 : strnlen(reinterpret_cast<const char*>(Field + 1), Size);
      EnsureRoom(Node, static_cast<std::int32_t>(Length) + 1);
      std::memcpy(Node.ValueData, Field + 1, Length);
      Node.ValueData[Length] = '\0';
      Node.DataSize = static_cast<std::int32_t>(Length) + 1;
      break;
    }
    case VORLEX_TYPE_BLOB:
      ReadBlobValue(*Cursor, *Definition, Record, Node);
      break;
    default:
      EnsureRoom(Node, Size);
      if (Node.ValueIsNull)
        std::memset(Node.ValueData, 0, static_cast<std::size_t>(Size));
      else
        std::memcpy(Node.ValueData, Field + 1, static_cast<std::size_t>(Size));
      Node.DataSize = Size;
      break;
  }
  return true;
}

bool EvaluateResetFieldData(std::uint32_t UserData, void* RecordBuffer, TExpToken& Node) {
  return EvaluateExpressionFieldData(UserData, RecordBuffer, Node);
}

}  // namespace vorlex
