// What a post does with the open BLOBs of the record it writes, in this
// order: new signatures for the changed values, the changed values written
// back as chains, the first block numbers put back into the record in place
// of the handles, the buffers freed. A delete first empties every BLOB of
// the record so that the flush frees its chains. Also the private copies a
// trigger sees, the clean-up of a cancelled edit, and the check that keeps an
// optimistic post from writing over another user's BLOB change.
#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/remote/remote_blobs.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// A buffer whose value a post writes back.
bool WrittenBack(const TBlobBuffer& Buffer) {
  return Buffer.Modified && Buffer.OpenMode != BlobOpenCopy;
}

// The number the field lookups find the field at position Pos of the list
// under: its field number under field-number mapping, else Pos.
std::uint16_t FieldNoAt(const TCursorIdentity& Identity, TCursorRecords& Records, std::uint16_t Pos,
                        TBlobFieldList Fields) {
  if (!Identity.Flags().FieldNumberMapping || Identity.GetIsRemote()) return Pos;
  return (Fields == TBlobFieldList::Physical ? Records.GetPhysicalFieldDefinitionByPos(Pos)
                                             : Records.GetFieldDefinitionByPos(Pos))
      ->FieldNo;
}

}  // namespace

void TCursorBlobs::ForEachOpenBlob(const std::uint8_t* Record, TBlobFieldList Fields,
                                   const TOpenBlobVisitor& Visit) {
  const std::uint16_t Count = Fields == TBlobFieldList::Physical ? Records.GetPhysicalFieldCount()
                                                                 : Records.GetFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const std::uint16_t No = FieldNoAt(Identity, Records, Pos, Fields);
    const TFieldDefinition& Field = *FieldOf(No, Fields);
    if (Field.DataType != VORLEX_TYPE_BLOB || Field.Calculated != 0) continue;
    if (TBlobBuffer* Buffer = FindByFieldValue(GetImageInt32(Record, BlobValueOffset(Field))))
      Visit(No, Field, *Buffer);
  }
}

void TCursorBlobs::UpdateBlobSignatures(std::uint8_t* Record, TBlobFieldList Fields) {
  // The first BLOB step of a post: a failed post before it may have left
  // buffers naming chains that were taken back; what this post changes is
  // remembered until the next one.
  UndoBlobFlush();
  for (const auto& Buffer : OpenBlobs)
    if (WrittenBack(*Buffer))
      FlushStates.push_back({Buffer->Handle(), Buffer->FirstBlock, Buffer->Signature});
  ForEachOpenBlob(
      Record, Fields, [&](std::uint16_t, const TFieldDefinition& Field, TBlobBuffer& Buffer) {
        if (!WrittenBack(Buffer)) return;
        Buffer.Signature = Records.GetNextBlobSignature();
        PutImageInt32(Record, BlobValueOffset(Field) + BlobSignatureOffset, Buffer.Signature);
      });
}

bool TCursorBlobs::FlushBlobBuffers() {
  // A remote post carries its values to the server, which writes them.
  if (Identity.GetIsRemote()) return false;
  // One post writes one record's values: buffers of two records in one
  // flush would put one record's chain under another's signature.
  const TBlobBuffer* First = nullptr;
  for (const auto& Buffer : OpenBlobs) {
    if (!WrittenBack(*Buffer)) continue;
    if (First == nullptr)
      First = Buffer.get();
    else if (Buffer->RecordNumber != First->RecordNumber)
      RaiseError(VORLEX_MEMOCORRUPT);
  }
  bool Written = false;
  for (const auto& Buffer : OpenBlobs) {
    if (!WrittenBack(*Buffer)) continue;
    if (Buffer->GetLength() == 0)
      RemoveBlob(*Buffer);
    else
      WriteBlob(*Buffer);
    Written = true;
  }
  return Written;
}

void TCursorBlobs::UndoBlobFlush() {
  for (const TFlushState& State : FlushStates) {
    int Index = -1;
    if (!ValidBlobBufferHandle(State.Handle, Index)) continue;
    TBlobBuffer& Buffer = *OpenBlobs[static_cast<std::size_t>(Index)];
    // The chain the post wrote is in the file: the post was kept.
    if (ChainCarries(Buffer.FirstBlock, Buffer.Signature)) continue;
    // A value the post removed is gone for good unless its chain came back.
    if (Buffer.FirstBlock == 0 && !ChainCarries(State.FirstBlock, State.Signature)) continue;
    Buffer.FirstBlock = State.FirstBlock;
    Buffer.Signature = State.Signature;
    Buffer.Modified = true;
  }
  FlushStates.clear();
}

bool TCursorBlobs::ChainCarries(std::int32_t First, std::int32_t Signature) {
  if (First <= 0 || First > Table()->GetPhysicalBlocksUsed()) return false;
  TBlock* Block = nullptr;
  // Posts run under the write lock: a change is reported at most once.
  if (!Records.GetBlock(First, false, 1, Block) && !Records.GetBlock(First, false, 1, Block))
    return false;
  const bool Carries = Block->GetSignature() == Signature;
  Records.PutBlock(Block);
  return Carries;
}

void TCursorBlobs::WriteBlob(TBlobBuffer& Buffer) {
  WriteBlobChain(*Table()->GetBlobFile(), Identity.GetOwner(), Buffer);
}

void TCursorBlobs::RemoveBlob(TBlobBuffer& Buffer) {
  RemoveBlobChain(*Table()->GetBlobFile(), Identity.GetOwner(), Buffer);
  Buffer.Modified = false;
}

void TCursorBlobs::UpdateBlobBlocks(std::uint8_t* Record, TBlobFieldList Fields) {
  ForEachOpenBlob(
      Record, Fields, [&](std::uint16_t, const TFieldDefinition& Field, const TBlobBuffer& Buffer) {
        if (Buffer.OpenMode == BlobOpenCopy) return;
        RestoreFieldValue(Field, Record, Buffer.FirstBlock);
        PutImageInt32(Record, BlobValueOffset(Field) + BlobSignatureOffset, Buffer.Signature);
      });
}

void TCursorBlobs::DeleteAllBlobs(std::uint8_t* Record) {
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const std::uint16_t No = FieldNoAt(Identity, Records, Pos, TBlobFieldList::Physical);
    const TFieldDefinition& Field = *FieldOf(No, TBlobFieldList::Physical);
    if (Field.DataType != VORLEX_TYPE_BLOB) continue;
    OpenBlob(No, Record,
             {.Mode = TBlobOpenMode::ReadWrite,
              .Fields = TBlobFieldList::Physical,
              .Internal = true,
              .LocalOnly = true});
    // A value the caller holds open for reading must go too: its chain
    // would otherwise be lost to the file with the record.
    TBlobBuffer& Buffer = BufferOf(Field, Record);
    if (Buffer.OpenMode == BlobOpenCopy) continue;
    Buffer.OpenMode = BlobOpenReadWrite;
    Buffer.Modified = true;
    Buffer.SetSize(0);
  }
}

void TCursorBlobs::FreeAllBlobs(TBlobsToFree Which, bool LocalOnly) {
  if (Identity.GetIsRemote() && !LocalOnly)
    RemoteBlobRequests(Identity).FreeAllBlobs(RemoteCursor(), Which == TBlobsToFree::All);
  for (int Index = static_cast<int>(OpenBlobs.size()) - 1; Index >= 0; --Index)
    if (Which == TBlobsToFree::All || OpenBlobs[static_cast<std::size_t>(Index)]->Internal)
      DropBuffer(Index);
}

std::vector<std::uint8_t> TCursorBlobs::ServerImage(const std::uint8_t* Record) const {
  std::vector<std::uint8_t> Image(Record, Record + Records.GetRecordSize());
  for (const auto& Buffer : OpenBlobs) {
    const std::size_t At = BlobValueOffset(Buffer->FieldDefinition);
    if (At + sizeof(std::int32_t) > Image.size()) continue;
    if (GetImageInt32(Image.data(), At) == -static_cast<std::int32_t>(Buffer->Handle()))
      PutImageInt32(Image.data(), At, -static_cast<std::int32_t>(Buffer->RemoteHandle));
  }
  return Image;
}

std::vector<TPostedBlobValue> TCursorBlobs::PostedValues(const std::uint8_t* Record) const {
  // Only the values Record holds: a changed value of another record must
  // not land in this one's field on the server.
  std::vector<TPostedBlobValue> Values;
  for (const auto& Buffer : OpenBlobs) {
    if (!WrittenBack(*Buffer)) continue;
    if (GetImageInt32(Record, BlobValueOffset(Buffer->FieldDefinition)) !=
        -static_cast<std::int32_t>(Buffer->Handle()))
      continue;
    Values.push_back({Buffer->RemoteHandle, Buffer->Internal, &Buffer->Value});
  }
  return Values;
}

bool TCursorBlobs::RemotePostDone(const std::uint8_t* Record) {
  // The server reuses a value's chain from its first block and frees the
  // chain of an emptied value: only a value that had no chain gets a first
  // block this side cannot know.
  std::vector<std::uint32_t> NewChains;
  for (const auto& Buffer : OpenBlobs) {
    if (!WrittenBack(*Buffer) || GetImageInt32(Record, BlobValueOffset(Buffer->FieldDefinition)) !=
                                     -static_cast<std::int32_t>(Buffer->Handle()))
      continue;
    Buffer->Modified = false;
    if (Buffer->GetLength() == 0)
      Buffer->FirstBlock = 0;
    else if (Buffer->FirstBlock == 0)
      NewChains.push_back(Buffer->Handle());
  }
  FreeAllBlobs(TBlobsToFree::InternalOnly, true);
  int Index = -1;
  for (const std::uint32_t Handle : NewChains)
    if (ValidBlobBufferHandle(Handle, Index)) return true;
  return false;
}

void TCursorBlobs::TakeStoredBlocks(const std::uint8_t* Record, const std::uint8_t* Stored) {
  for (const auto& Buffer : OpenBlobs) {
    const std::size_t At = BlobValueOffset(Buffer->FieldDefinition);
    if (Buffer->OpenMode == BlobOpenCopy || Buffer->Modified || Buffer->FirstBlock != 0 ||
        Buffer->GetLength() == 0 ||
        GetImageInt32(Record, At) != -static_cast<std::int32_t>(Buffer->Handle()))
      continue;
    const std::int32_t First = GetImageInt32(Stored, At);
    // A stored record never holds a handle; one that does is no answer.
    if (First <= 0) continue;
    Buffer->FirstBlock = First;
    Buffer->Signature = GetImageInt32(Stored, At + BlobSignatureOffset);
  }
}

void TCursorBlobs::CancelAllBlobs(std::uint8_t* Record) {
  ForEachOpenBlob(Record, TBlobFieldList::Logical,
                  [&](std::uint16_t No, const TFieldDefinition& Field, const TBlobBuffer& Buffer) {
                    if (Record[Field.Offset] == 0) return;
                    if (!Buffer.Modified || Buffer.Internal)
                      FreeBlob(No, Record, TBlobFieldList::Logical);
                  });
}

void TCursorBlobs::CreateBlobCopies(std::uint8_t* Record) {
  const std::uint16_t Count = Records.GetFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const std::uint16_t No = FieldNoAt(Identity, Records, Pos, TBlobFieldList::Logical);
    const TFieldDefinition& Field = *FieldOf(No, TBlobFieldList::Logical);
    if (Field.DataType != VORLEX_TYPE_BLOB || Field.Calculated != 0) continue;
    OpenBlob(No, Record,
             {.Mode = TBlobOpenMode::Copy, .Fields = TBlobFieldList::Logical, .LocalOnly = true});
  }
}

void TCursorBlobs::FreeBlobCopies(std::uint8_t* Record, TBlobFieldList Fields) {
  ForEachOpenBlob(Record, Fields, [&](std::uint16_t No, const TFieldDefinition&, TBlobBuffer&) {
    FreeBlob(No, Record, Fields);
  });
}

void TCursorBlobs::FreeRecordBlobs(std::uint8_t* Record, TBlobFieldList Fields) {
  ForEachOpenBlob(
      Record, Fields, [&](std::uint16_t No, const TFieldDefinition& Field, TBlobBuffer&) {
        // Each free drops one use; the last puts the first block number back.
        do {
          FreeBlob(No, Record, Fields);
        } while (FindByFieldValue(GetImageInt32(Record, BlobValueOffset(Field))) != nullptr);
      });
}

void TCursorBlobs::CheckBlobSignatures(const std::uint8_t* Stored, const std::uint8_t* Image) {
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const std::uint16_t No = FieldNoAt(Identity, Records, Pos, TBlobFieldList::Physical);
    const TFieldDefinition& Field = *FieldOf(No, TBlobFieldList::Physical);
    if (Field.DataType != VORLEX_TYPE_BLOB) continue;
    const std::int32_t StoredBlock = GetImageInt32(Stored, BlobValueOffset(Field));
    const std::int32_t StoredSignature =
        GetImageInt32(Stored, BlobValueOffset(Field) + BlobSignatureOffset);
    // The edit's image may hold a handle in place of its first block: the
    // buffer then knows the block the value was read from.
    std::int32_t ImageBlock = GetImageInt32(Image, BlobValueOffset(Field));
    std::int32_t ImageSignature =
        GetImageInt32(Image, BlobValueOffset(Field) + BlobSignatureOffset);
    if (const TBlobBuffer* Buffer = FindByFieldValue(ImageBlock)) {
      ImageBlock = Buffer->FirstBlock;
      if (!Buffer->Modified) ImageSignature = Buffer->Signature;
    }
    if (ImageBlock < 0) RaiseError(VORLEX_INVALIDBLOBHANDLE);
    if (StoredBlock != ImageBlock || StoredSignature != ImageSignature)
      RaiseError(VORLEX_KEYORRECDELETED);
  }
}

}  // namespace vorlex
