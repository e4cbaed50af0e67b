/*
 * Opens a field's BLOB, copies all of it into the node's buffer in one read and frees it again,
 * whether or not the read succeeds.
 */
#include "engine/sql/sources/blob_node_value.h"

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/field_node_value.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

void ReadBlobIntoNode(TDataCursor& Cursor, const TFieldDefinition& Definition, std::uint8_t* Record,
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
    // One byte more than the BLOB, since the closing 0 is written for every type: 5 bytes need
    // room for 6. A memo then reports DataSize 6, other types 5.
    EnsureNodeRoom(Node, Size + 1);
    // An empty BLOB skips the read, and the node holds just the 0 byte.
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

}  // namespace vorlex
