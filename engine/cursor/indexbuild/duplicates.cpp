// Removing a record an index cannot keep: its keys in the other indexes, its
// BLOB chains, its full-text words, its place in the record count and its
// slot all go.
#include <cstdint>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Where a BLOB field's image keeps its chain: after the has-value byte the
// first block, then the signature of the value.
constexpr std::size_t BlobFirstBlockOffset = 1;
constexpr std::size_t BlobSignatureOffset = 5;

}  // namespace

void TIndexManagement::RemoveDuplicateRecord(TRecord* Record, std::uint8_t IndexPos) {
  TDataTable& Held = *Table();
  const std::uint8_t Former = Tree.GetIndexPos();
  const std::uint8_t* Image = Record->Bytes();
  const std::int32_t Number = Record->Number;
  std::vector<char> Key(MaxKeyBufferSize);
  const int Last = Held.GetIndexCount();
  for (int Slot = PrimaryIndexSlot; Slot <= Last; ++Slot) {
    if (Slot == IndexPos) continue;
    Tree.InternalSetIndexPos(static_cast<std::uint8_t>(Slot));
    if (Tree.GetRootPageNumber() == 0) continue;
    Navigation.GetKeyValues(Image, Key.data());
    // Only this record's own key goes: in a unique index an equal key may
    // be another record's, and an index still being filled may not hold
    // this one yet.
    if (Tree.VerifyIndexKey(Key.data(), Number)) Tree.RemoveIndexKey(Key.data());
  }
  Tree.InternalSetIndexPos(Former);
  RemoveTextIndexes(Image);

  TDataCursor* Owner = &Cursor;
  const std::uint16_t Fields = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Fields && Held.GetBlobFieldCount() > 0; ++Pos) {
    const TFieldDefinition* Field = Records.GetPhysicalFieldDefinitionByPos(Pos);
    if (Field == nullptr || Field->DataType != VORLEX_TYPE_BLOB) continue;
    const std::uint8_t* Value = Image + Field->Offset;
    const std::int32_t First = GetImageInt32(Value, BlobFirstBlockOffset);
    if (Value[0] == 0 || First == 0) continue;
    TBlobBuffer Buffer(Owner);
    Buffer.FieldDefinition = *Field;
    Buffer.FirstBlock = First;
    Buffer.Signature = GetImageInt32(Value, BlobSignatureOffset);
    Buffer.RecordNumber = Number;
    RemoveBlobChain(*Held.GetBlobFile(), Owner, Buffer);
    // The deleted slot names no chain any more: its blocks are free.
    std::uint8_t* Stored = Record->Bytes() + Field->Offset;
    Stored[0] = 0;
    PutImageInt32(Stored, BlobFirstBlockOffset, 0);
  }

  Held.DecRecordCount();
  Records.SetNextFreeRecord(Record);
}

void TIndexManagement::RemoveTextIndexes(const std::uint8_t* Record) {
  // The full-text piece leaves the tree on the full-text index.
  const std::uint8_t Former = Tree.GetIndexPos();
  Cursor.TextIndex().RemoveTextIndexes(Record);
  Tree.InternalSetIndexPos(Former);
}

}  // namespace vorlex
