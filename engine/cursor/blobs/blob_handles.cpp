// The open list of a cursor's BLOB buffers and the handles fields hold: a
// field value below 0 is the negated id of an open buffer. A handle is only
// ever looked up in this cursor's own list, so a handle that is stale, of
// another cursor or made up by a damaged record never reaches memory.
#include <limits>

#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace {

// The null flag is not consulted: an open but empty value has flag 0 and still holds its handle
// here.
std::int32_t FieldValue(const TFieldDefinition& Field, const std::uint8_t* Record) {
  return GetImageInt32(Record, BlobValueOffset(Field));
}

}  // namespace

TCursorBlobs::TCursorBlobs(TCursorIdentity& AIdentity, const TCursorUpkeep& AUpkeep,
                           TIndexTree& ATree, TCursorRecords& ARecords,
                           TCursorNavigation& ANavigation, TCursorLocks& ALocks)
    : Identity(AIdentity),
      Upkeep(AUpkeep),
      Tree(ATree),
      Records(ARecords),
      Navigation(ANavigation),
      Locks(ALocks) {}

// Buffers still open go with the list that owns them; no record gets its first block number back
// here.
TCursorBlobs::~TCursorBlobs() = default;

// Callers continue as if this never returns: BufferOf dereferences its pointer right after the
// call.
void TCursorBlobs::RaiseError(std::uint16_t Code) const {
  RaiseEngineError(Code, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                          .TableName = Identity.GetProperTableName()});
}

// The same number can name different fields in the two lists, so a field opened through one list
// must be read and freed through that list.
TFieldDefinition* TCursorBlobs::FieldOf(std::uint16_t FieldNo, TBlobFieldList Fields) {
  return Fields == TBlobFieldList::Physical ? Records.GetPhysicalFieldDefinition(FieldNo)
                                            : Records.GetFieldDefinition(FieldNo);
}

// Index is a position in the open list, good only until a buffer is dropped, and -1 when nothing
// matches. Zero is refused because a field value of 0 means no chain.
bool TCursorBlobs::ValidBlobBufferHandle(std::uint32_t Handle, int& Index) const {
  Index = -1;
  if (Handle == 0) return false;
  for (std::size_t i = 0; i < OpenBlobs.size(); ++i)
    if (OpenBlobs[i]->Handle() == Handle) {
      Index = static_cast<int>(i);
      return true;
    }
  return false;
}

// Handle is the positive id, not the negated number a field holds. A Size of 0 empties the value,
// and the next local flush then removes its chain.
void TCursorBlobs::ReplaceBlobValue(std::uint32_t Handle, bool Internal, const char* Bytes,
                                    std::int32_t Size, std::uint8_t* Record) {
  int Index = -1;
  // The lookup must come before the mode test, which indexes the list with the position it finds.
  if (Size < 0 || !ValidBlobBufferHandle(Handle, Index) ||
      OpenBlobs[static_cast<std::size_t>(Index)]->OpenMode != BlobOpenReadWrite) {
    RaiseError(VORLEX_INVALIDBLOBHANDLE);
  }
  TBlobBuffer& Buffer = *OpenBlobs[static_cast<std::size_t>(Index)];
  Buffer.SetSize(0);
  Buffer.Value.assign(Bytes, Bytes + Size);
  Buffer.Internal = Internal;
  Buffer.Modified = true;
  // Written last, because the null flag is derived from the new length.
  PutHandle(Buffer.FieldDefinition, Record, Buffer);
}

// A value of -7 looks up handle 7, while 0 or 12 is a block number and gives null. The pointer
// survives further opens, since the list holds pointers to the buffers, but not the drop of its
// own buffer.
TBlobBuffer* TCursorBlobs::FindByFieldValue(std::int32_t Value) const {
  // The most negative value has no positive counterpart: never a handle.
  if (Value >= 0 || Value == std::numeric_limits<std::int32_t>::min()) return nullptr;
  int Index = -1;
  if (!ValidBlobBufferHandle(static_cast<std::uint32_t>(-Value), Index)) return nullptr;
  return OpenBlobs[static_cast<std::size_t>(Index)].get();
}

// Turns a field value into its handle in place, -7 becoming 7. On failure Value is unchanged, and
// the check first keeps the negation from overflowing.
void TCursorBlobs::VerifyBlobHandle(std::int32_t& Value, int& Index) const {
  Index = -1;
  if (FindByFieldValue(Value) == nullptr) RaiseError(VORLEX_INVALIDBLOBHANDLE);
  Value = -Value;
  ValidBlobBufferHandle(static_cast<std::uint32_t>(Value), Index);
}

bool TCursorBlobs::ValidBlobHandle(std::uint16_t FieldNo, const std::uint8_t* Record,
                                   TBlobFieldList Fields) {
  const TFieldDefinition* Field = FieldOf(FieldNo, Fields);
  if (Field->DataType != VORLEX_TYPE_BLOB) return false;
  return FindByFieldValue(FieldValue(*Field, Record)) != nullptr;
}

// A field that still holds a plain block number raises too, so OpenBlob has to come first.
TBlobBuffer& TCursorBlobs::BufferOf(const TFieldDefinition& Field,
                                    const std::uint8_t* Record) const {
  TBlobBuffer* Buffer =
      Field.DataType == VORLEX_TYPE_BLOB ? FindByFieldValue(FieldValue(Field, Record)) : nullptr;
  if (Buffer == nullptr) RaiseError(VORLEX_INVALIDBLOBHANDLE);
  return *Buffer;
}

const TBlobBuffer* TCursorBlobs::FindBlobBuffer(std::uint16_t FieldNo, const std::uint8_t* Record,
                                                TBlobFieldList Fields) {
  const TFieldDefinition* Field = FieldOf(FieldNo, Fields);
  if (Field->DataType != VORLEX_TYPE_BLOB) return nullptr;
  return FindByFieldValue(FieldValue(*Field, Record));
}

// The result points into the buffer and ends with it; null means the field is not open.
const std::vector<char>* TCursorBlobs::GetSavedBlobValue(std::uint16_t FieldNo,
                                                         const std::uint8_t* Record,
                                                         TBlobFieldList Fields) {
  const TBlobBuffer* Buffer = FindBlobBuffer(FieldNo, Record, Fields);
  return Buffer != nullptr ? &Buffer->SavedValue : nullptr;
}

// Call this after each change of length: handle 7 with no bytes stores -7 and flag 0. NewBuffer
// refuses handles too large for the cast.
void TCursorBlobs::PutHandle(const TFieldDefinition& Field, std::uint8_t* Record,
                             const TBlobBuffer& Buffer) {
  WriteFieldValue(Field, Record, -static_cast<std::int32_t>(Buffer.Handle()),
                  Buffer.GetLength() != 0);
}

void TCursorBlobs::PutFirstBlock(const TFieldDefinition& Field, std::uint8_t* Record,
                                 const TBlobBuffer& Buffer) {
  WriteFieldValue(Field, Record, Buffer.FirstBlock, Buffer.FirstBlock != 0);
}

// Value and flag are both in place before the calculation, whose expressions may read this field.
// If it throws, they stay written, and the open functions restore the old value themselves.
void TCursorBlobs::WriteFieldValue(const TFieldDefinition& Field, std::uint8_t* Record,
                                   std::int32_t Value, bool HasValue) {
  PutImageInt32(Record, BlobValueOffset(Field), Value);
  Record[Field.Offset] = HasValue ? 1 : 0;
  // Calculated fields follow the value, as after any field write.
  if (Field.Calculated == 0) Records.CalculateExpressionFields(Record);
}

// Later buffers move down one position, so FreeAllBlobs runs from the end. The record is not
// touched: FreeBlob puts the first block back beforehand.
void TCursorBlobs::DropBuffer(int Index) {
  OpenBlobs.erase(OpenBlobs.begin() + Index);
}

}  // namespace vorlex
