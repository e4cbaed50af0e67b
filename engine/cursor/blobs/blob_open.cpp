// Opening and freeing BLOB fields and the operations on an open value. An
// open reads the field's whole chain into a new buffer under change
// detection; when the record image turns out to name a chain that was
// rewritten since it was read, the record is read again from the table and
// the chain with it, once.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/remote/remote_blobs.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// A new buffer for Field as Record names it, opened as Options ask.
void StartBuffer(TBlobBuffer& Buffer, const TFieldDefinition& Field, const std::uint8_t* Record,
                 const TBlobOpenOptions& Options) {
  Buffer.FieldDefinition = Field;
  Buffer.FirstBlock = GetImageInt32(Record, BlobValueOffset(Field));
  Buffer.Signature = GetImageInt32(Record, BlobValueOffset(Field) + BlobSignatureOffset);
  Buffer.RecordNumber = TCursorRecords::GetRecordNo(Record);
  Buffer.OpenMode = static_cast<std::uint8_t>(Options.Mode);
  Buffer.Internal = Options.Internal;
}

}  // namespace

std::int32_t TCursorBlobs::OpenBlob(std::uint16_t FieldNo, std::uint8_t* Record,
                                    const TBlobOpenOptions& Options) {
  TFieldDefinition& Field = *FieldOf(FieldNo, Options.Fields);
  if (Field.DataType != VORLEX_TYPE_BLOB) RaiseError(VORLEX_INVALIDBLOBHANDLE);
  if (Identity.GetIsRemote()) return OpenRemote(FieldNo, Field, Record, Options);
  Upkeep.DetectChanges();
  std::int32_t Size = 0;
  try {
    Size = OpenLocal(Field, Record, Options);
  } catch (...) {
    try {
      Table()->ReadUnlockTable();
    } catch (...) {
      // The open's own failure is the one to report.
    }
    throw;
  }
  Table()->ReadUnlockTable();
  return Size;
}

std::int32_t TCursorBlobs::OpenLocal(TFieldDefinition& Field, std::uint8_t* Record,
                                     const TBlobOpenOptions& Options) {
  const std::int32_t Stored = GetImageInt32(Record, BlobValueOffset(Field));
  if (Stored < 0) {
    TBlobBuffer* Open = FindByFieldValue(Stored);
    if (Open == nullptr) RaiseError(VORLEX_INVALIDBLOBOFFSET);
    return Reopen(*Open, Options);
  }
  auto Buffer = NewBuffer();
  StartBuffer(*Buffer, Field, Record, Options);
  ReadValue(*Buffer, Field, Record);
  Buffer->UseCount = 1;
  if (IsTextIndexed(Field)) Buffer->SaveBuffer();
  TBlobBuffer& Opened = *Buffer;
  OpenBlobs.push_back(std::move(Buffer));
  try {
    PutHandle(Field, Record, Opened);
  } catch (...) {
    RestoreFieldValue(Field, Record, Stored);
    OpenBlobs.pop_back();
    throw;
  }
  return Opened.GetLength();
}

std::int32_t TCursorBlobs::Reopen(TBlobBuffer& Open, const TBlobOpenOptions& Options) {
  // The engine's own open passes to a caller that opens the field for
  // writing, without a further use.
  if (Options.Mode == TBlobOpenMode::ReadWrite && !Options.Internal && Open.Internal)
    Open.Internal = false;
  else
    Open.IncUseCount();
  return Open.GetLength();
}

std::unique_ptr<TBlobBuffer> TCursorBlobs::NewBuffer() const {
  if (static_cast<int>(OpenBlobs.size()) >= MaxOpenBlobs) RaiseError(VORLEX_OPENBLOBLIMIT);
  auto Buffer = std::make_unique<TBlobBuffer>(Identity.GetOwner());
  // A handle must fit a field as a negative 32-bit number.
  if (Buffer->Handle() > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    RaiseError(VORLEX_OPENBLOBLIMIT);
  return Buffer;
}

std::int32_t TCursorBlobs::OpenRemote(std::uint16_t FieldNo, TFieldDefinition& Field,
                                      std::uint8_t* Record, const TBlobOpenOptions& Options) {
  const std::int32_t Stored = GetImageInt32(Record, BlobValueOffset(Field));
  if (Stored < 0) {
    TBlobBuffer* Open = FindByFieldValue(Stored);
    if (Open == nullptr) RaiseError(VORLEX_INVALIDBLOBOFFSET);
    return Reopen(*Open, Options);
  }
  auto Buffer = NewBuffer();
  StartBuffer(*Buffer, Field, Record, Options);
  const TRemoteBlobOpen Open{.Mode = static_cast<std::uint8_t>(Options.Mode),
                             .Physical = Options.Fields == TBlobFieldList::Physical,
                             .Internal = Options.Internal};
  RemoteBlobRequests(Identity).OpenBlob(RemoteCursor(), FieldNo, Record, Open, Buffer->Value);
  // The server's image names its buffer; this cursor's handle takes its
  // place, and the stored reference stays what the record named.
  const std::int32_t ServerValue = GetImageInt32(Record, BlobValueOffset(Field));
  if (ServerValue >= 0 || ServerValue == std::numeric_limits<std::int32_t>::min()) {
    RestoreFieldValue(Field, Record, Stored);
    RaiseError(VORLEX_INVALIDBLOBHANDLE);
  }
  Buffer->RemoteHandle = static_cast<std::uint32_t>(-ServerValue);
  Buffer->UseCount = 1;
  TBlobBuffer& Opened = *Buffer;
  OpenBlobs.push_back(std::move(Buffer));
  try {
    PutHandle(Field, Record, Opened);
  } catch (...) {
    RestoreFieldValue(Field, Record, Stored);
    OpenBlobs.pop_back();
    throw;
  }
  return Opened.GetLength();
}

void TCursorBlobs::ReadValue(TBlobBuffer& Buffer, const TFieldDefinition& Field,
                             std::uint8_t* Record) {
  TBlobFile& File = *Table()->GetBlobFile();
  // A chain that ends before its length was freed, and perhaps reused, by
  // another user after the record was read (its first block keeps its
  // signature): the record tells, as for a chain that changed hands.
  bool Read = false;
  try {
    Read = ReadBlobChain(File, Identity.GetOwner(), Buffer);
  } catch (const EVORLEXEngineError& E) {
    if (E.ErrorCode != VORLEX_ENDOFBLOB) throw;
  }
  if (Read) return;
  // The chain no longer carries the record's signature: another user
  // rewrote or freed it after the record was read. The read lock brings the
  // caches up to date; then the record is read again, and must still be the
  // same record.
  Locks.InternalReadLockTable();
  const std::int32_t Number = Buffer.RecordNumber;
  if (Number < 1 || Number > Table()->GetPhysicalRecordsUsed()) RaiseError(VORLEX_KEYORRECDELETED);
  TRecord* Fresh = nullptr;
  if (!Records.GetRecord(Number, false, 0, Fresh, false) &&
      !Records.GetRecord(Number, false, 0, Fresh, false))
    RaiseError(VORLEX_MEMOCORRUPT);
  const bool Same = Fresh->GetStatus() != RecordStatusDeleted &&
                    Fresh->GetID() == TCursorRecords::GetRecordID(Record);
  const std::int32_t FirstBlock = GetImageInt32(Fresh->Bytes(), BlobValueOffset(Field));
  const std::int32_t Signature =
      GetImageInt32(Fresh->Bytes(), BlobValueOffset(Field) + BlobSignatureOffset);
  Records.PutRecord(Fresh);
  if (!Same) RaiseError(VORLEX_KEYORRECDELETED);
  Buffer.FirstBlock = FirstBlock;
  Buffer.Signature = Signature;
  PutImageInt32(Record, BlobValueOffset(Field), FirstBlock);
  PutImageInt32(Record, BlobValueOffset(Field) + BlobSignatureOffset, Signature);
  Record[Field.Offset] = FirstBlock != 0 ? 1 : 0;
  if (!ReadBlobChain(File, Identity.GetOwner(), Buffer)) RaiseError(VORLEX_MEMOCORRUPT);
}

void TCursorBlobs::RestoreFieldValue(const TFieldDefinition& Field, std::uint8_t* Record,
                                     std::int32_t Value) {
  PutImageInt32(Record, BlobValueOffset(Field), Value);
  Record[Field.Offset] = Value != 0 ? 1 : 0;
}

bool TCursorBlobs::IsTextIndexed(const TFieldDefinition& Field) {
  const TIndexDefinition* Index = Records.GetIndexDefinition(FullTextIndexSlot);
  if (Index == nullptr) return false;
  const int Count = std::min<int>(Index->FieldCount, MaxIndexFields);
  for (int i = 0; i < Count; ++i)
    if (Index->FieldNumbers[static_cast<std::size_t>(i)] ==
        static_cast<std::int16_t>(Field.FieldNo))
      return true;
  return false;
}

void TCursorBlobs::FreeBlob(std::uint16_t FieldNo, std::uint8_t* Record, TBlobFieldList Fields) {
  const TFieldDefinition& Field = *FieldOf(FieldNo, Fields);
  TBlobBuffer& Buffer = BufferOf(Field, Record);
  // The server's buffer goes with the last use; when it cannot, nothing
  // changes here either.
  if (Identity.GetIsRemote() && Buffer.UseCount <= 1) {
    std::vector<std::uint8_t> Image = ServerImage(Record);
    RemoteBlobRequests(Identity).FreeBlob(RemoteCursor(), FieldNo, Image.data(),
                                          Fields == TBlobFieldList::Physical);
  }
  Buffer.DecUseCount();
  if (Buffer.UseCount > 0) return;
  PutFirstBlock(Field, Record, Buffer);
  int Index = -1;
  ValidBlobBufferHandle(Buffer.Handle(), Index);
  DropBuffer(Index);
}

std::int32_t TCursorBlobs::GetBlob(std::uint16_t FieldNo, const std::uint8_t* Record,
                                   std::int32_t Offset, void* Dest, std::int32_t Length,
                                   TBlobFieldList Fields) {
  const TBlobBuffer& Buffer = BufferOf(*FieldOf(FieldNo, Fields), Record);
  if (Offset < 0 || Length <= 0 || Offset >= Buffer.GetLength()) return 0;
  const std::int32_t Count = std::min(Length, Buffer.GetLength() - Offset);
  std::memcpy(Dest, Buffer.Value.data() + Offset, static_cast<std::size_t>(Count));
  return Count;
}

void TCursorBlobs::PutBlob(std::uint16_t FieldNo, std::uint8_t* Record, std::int32_t Offset,
                           const void* Source, std::int32_t Length, TBlobFieldList Fields) {
  const TFieldDefinition& Field = *FieldOf(FieldNo, Fields);
  TBlobBuffer& Buffer = BufferOf(Field, Record);
  if (Buffer.OpenMode != BlobOpenReadWrite) return;
  // A value is at most a 32-bit length long.
  if (Offset < 0 || Length < 0 || Offset > std::numeric_limits<std::int32_t>::max() - Length)
    RaiseError(VORLEX_INVALIDBLOBOFFSET);
  Buffer.Modified = true;
  if (Buffer.GetLength() < Offset + Length) Buffer.SetSize(Offset + Length);
  if (Length > 0)
    std::memmove(Buffer.Value.data() + Offset, Source, static_cast<std::size_t>(Length));
  PutHandle(Field, Record, Buffer);
}

void TCursorBlobs::TruncateBlob(std::uint16_t FieldNo, std::uint8_t* Record, std::int32_t Length,
                                TBlobFieldList Fields) {
  const TFieldDefinition& Field = *FieldOf(FieldNo, Fields);
  TBlobBuffer& Buffer = BufferOf(Field, Record);
  if (Buffer.OpenMode != BlobOpenReadWrite) return;
  if (Length < 0) RaiseError(VORLEX_INVALIDBLOBOFFSET);
  Buffer.Modified = true;
  Buffer.SetSize(Length);
  PutHandle(Field, Record, Buffer);
}

std::int32_t TCursorBlobs::GetBlobSize(std::uint16_t FieldNo, const std::uint8_t* Record,
                                       TBlobFieldList Fields) {
  return BufferOf(*FieldOf(FieldNo, Fields), Record).GetLength();
}

}  // namespace vorlex
