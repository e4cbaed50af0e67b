// Column values for filters: the evaluator's callback that reads a column of
// the record being judged into its node, whole BLOBs included.
#include <cstring>

#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/filters/field_node_value.h"
#include "engine/cursor/filters/scan_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

thread_local TCursorFilters* TScanCursor::Current = nullptr;
thread_local std::uint32_t TScanCursor::CurrentHandle = 0;

bool TCursorFilters::EvaluateFilterFieldData(std::intptr_t UserData, void* RecordBuffer,
                                             TExpToken& Node) {
  TCursorFilters* Owner = TScanCursor::Find(static_cast<std::uint32_t>(UserData));
  // A column's table is its cursor, which answers the evaluator's table
  // services for it.
  if (Node.SourceTable == nullptr && Owner != nullptr)
    Node.SourceTable = Owner->Identity.GetOwner();
  const TFieldDefinition* Definition =
      Owner != nullptr && Owner->Table() != nullptr && RecordBuffer != nullptr
          ? Owner->Table()->GetFieldDefinitionByPos(static_cast<std::int16_t>(Node.FieldNumber))
          : nullptr;
  if (Definition == nullptr) {
    // No record (a column-free evaluation never asks) or a column the table
    // no longer has.
    RaiseEngineError(VORLEX_INVALIDFILTER, {.FieldName = Node.FieldName});
  }
  const std::uint8_t* Field = static_cast<const std::uint8_t*>(RecordBuffer) + Definition->Offset;
  if (Definition->DataType != VORLEX_TYPE_BLOB) {
    CopyStoredFieldValue(*Definition, Field, Node);
  } else {
    Node.ValueIsNull = Field[0] == 0;
    if (Node.ValueIsNull)
      PutEmptyBlobValue(*Definition, Node);
    else
      Owner->ReadBlobIntoNode(*Definition, Field, Node);
  }
  return true;
}

void TCursorFilters::ReadBlobIntoNode(const TFieldDefinition& Definition, const std::uint8_t* Field,
                                      TExpToken& Node) {
  const std::int32_t FirstBlock = GetImageInt32(Field + 1, 0);
  // A BLOB opened for editing (a negative handle) is read through the BLOB
  // access of the cursor once it exists; its stored chain is what counts
  // for the record as stored.
  if (FirstBlock <= 0 || Table()->GetBlobFile() == nullptr) {
    PutEmptyBlobValue(Definition, Node);
    return;
  }
  if (BlobScratch == nullptr) BlobScratch = std::make_unique<TBlobBuffer>(Identity.GetOwner());
  TBlobBuffer& Buffer = *BlobScratch;
  Buffer.FieldDefinition.Compression = Definition.Compression;
  Buffer.FirstBlock = FirstBlock;
  Buffer.Signature = GetImageInt32(Field + 1, 4);
  Buffer.Value.clear();
  if (!ReadBlobChain(*Table()->GetBlobFile(), Identity.GetOwner(), Buffer)) {
    // The record image is older than its BLOB: the record changed under
    // the read.
    RaiseEngineError(VORLEX_KEYORRECDELETED, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                              .TableName = Identity.GetTableName()});
  }
  const bool Memo = Definition.SubType == VORLEX_SUBTYPE_MEMO;
  const auto Length = static_cast<std::int32_t>(Buffer.Value.size());
  EnsureNodeRoom(Node, Length + 1);
  if (Length > 0)
    std::memcpy(Node.ValueData, Buffer.Value.data(), static_cast<std::size_t>(Length));
  Node.ValueData[Length] = '\0';
  Node.DataSize = Memo ? Length + 1 : Length;
}

}  // namespace vorlex
