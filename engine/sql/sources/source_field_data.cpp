// The field callbacks through which join filters, scan expressions and
// WHERE conditions read the columns of the source tables' current records.
#include <cstring>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/field_node_value.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

void ReadNullValue(TExpToken& Node) {
  EnsureNodeRoom(Node, 1);
  Node.ValueData[0] = '\0';
  Node.ValueIsNull = true;
}

// The whole BLOB of a field (a memo closed by a 0 byte).
void ReadBlobValue(TDataCursor& Cursor, const TFieldDefinition& Definition, std::uint8_t* Record,
                   TExpToken& Node) {
  if (Node.ValueIsNull) {
    PutEmptyBlobValue(Definition, Node);
    return;
  }
  const bool Memo = Definition.SubType == VORLEX_SUBTYPE_MEMO;
  TBlobOpenOptions Options;
  Options.Fields = TBlobFieldList::Physical;
  const std::int32_t Size = Cursor.OpenBlob(Definition.FieldNo, Record, Options);
  try {
    EnsureNodeRoom(Node, Size + 1);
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
  if (Definition->DataType != VORLEX_TYPE_BLOB) {
    CopyStoredFieldValue(*Definition, Field, Node);
  } else {
    Node.ValueIsNull = Field[0] == 0;
    ReadBlobValue(*Cursor, *Definition, Record, Node);
  }
  return true;
}

bool EvaluateResetFieldData(std::uint32_t UserData, void* RecordBuffer, TExpToken& Node) {
  return EvaluateExpressionFieldData(UserData, RecordBuffer, Node);
}

}  // namespace vorlex
