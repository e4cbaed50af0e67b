// The field callbacks through which join filters, scan expressions and
// WHERE conditions read the columns of the source tables' current records.
#include <cstring>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/field_node_value.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/sources/blob_node_value.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

// Makes the node an empty NULL value; room for one byte comes first because the terminator is
// written into ValueData.
void ReadNullValue(TExpToken& Node) {
  EnsureNodeRoom(Node, 1);
  Node.ValueData[0] = '\0';
  Node.ValueIsNull = true;
}

}  // namespace

// Both UserData and RecordBuffer are ignored: the node's own SourceTable tells whose current
// record to read, so one expression can mix columns of several joined tables. The result is true
// in every case, and a missing value shows only in ValueIsNull.
bool EvaluateExpressionFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node) {
  static_cast<void>(UserData);
  static_cast<void>(RecordBuffer);
  auto* Source = static_cast<TSourceTable*>(Node.SourceTable);
  TDataCursor* Cursor = Source != nullptr ? Source->GetCursor() : nullptr;
  std::uint8_t* Record = Source != nullptr ? Source->GetCurRecordBuffer() : nullptr;
  const TFieldDefinition* Definition = Cursor != nullptr && Record != nullptr
                                           ? Cursor->GetPhysicalFieldDefinition(Node.FieldNumber)
                                           : nullptr;
  // A node without a source table, a closed cursor, a missing record buffer and a field without a
  // definition all end here as NULL.
  if (Definition == nullptr) {
    ReadNullValue(Node);
    return true;
  }
  const std::uint8_t* Field = Record + Definition->Offset;
  if (Definition->DataType != VORLEX_TYPE_BLOB) {
    CopyStoredFieldValue(*Definition, Field, Node);
  } else {
    // The first stored byte serves as the null flag, 0 meaning NULL.
    Node.ValueIsNull = Field[0] == 0;
    ReadBlobIntoNode(*Cursor, *Definition, Record, Node);
  }
  return true;
}

bool EvaluateResetFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node) {
  return EvaluateExpressionFieldData(UserData, RecordBuffer, Node);
}

}  // namespace vorlex
