/*
 * Gives stream access to one BLOB value inside the dataset's active record buffer. The constructor
 * picks that buffer and opens the engine's value, unless an earlier change to the field already
 * holds it open. Reading, writing and resizing then go to the cursor at a position the stream
 * keeps itself. The destructor decides whether the value is freed or stays with the record for the
 * post, and then reports the change.
 */
#include "engine/components/dataset/vorlex_blob_stream.h"

#include "engine/components/dataset/vorlex_dataset.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

bool InFilterOrOldValue(const TDataSet& DataSet) {
  return DataSet.State() == dsFilter || DataSet.State() == dsOldValue;
}

}  // namespace

TVORLEXBlobStream::TVORLEXBlobStream(TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TVORLEXBaseDataSet*>(Field->DataSet())) {
  if (FDataSet == nullptr) throw EInvalidCast();
  FFieldNo = static_cast<std::uint16_t>(Field->FieldNo());
  TRecordBuffer Buffer = nullptr;
  // Without a record buffer the stream stays unopened: reads, writes and the size give 0, and
  // resizing does nothing.
  if (!FDataSet->GetActiveRecBuf(Buffer)) return;
  FRecordBuffer = Buffer;
  const TCursorAccess Cursor(FDataSet->Handle());
  // A field already marked modified still has its value open from an earlier stream, and opening
  // it again is skipped. Filter and old-value states use buffers of their own, so the mark does
  // not count there.
  if (InFilterOrOldValue(*FDataSet) || !FDataSet->BlobModified(Field)) {
    bool Write = Mode != bmRead;
    if (Write) {
      if (Field->ReadOnly())
        DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()});
      if (!IsEditState(FDataSet->State())) {
        if (FDataSet->RefusesBlobWritesOutsideEditing())
          DatabaseError("Table is not in edit or insert mode");
        Write = false;
        // Mode changes along with Write, otherwise the bmWrite test below would still empty the
        // value.
        Mode = bmRead;
      }
    }
    Cursor.OpenBlob(FFieldNo, FRecordBuffer,
                    {.Write = Write,
                     .Physical = FDataSet->PhysicalFields(),
                     .ForEngine = FDataSet->ShowsEngineRecord()});
  }
  FOpened = true;
  // Only bmWrite empties the value, and that alone counts as a change, even if nothing is written
  // afterwards.
  if (Mode == bmWrite) {
    Cursor.TruncateBlob(FFieldNo, FRecordBuffer, 0);
    FModified = true;
  }
}

bool TVORLEXBlobStream::FreesValue() const {
  return InFilterOrOldValue(*FDataSet) || !FDataSet->BlobModified(FField);
}

TVORLEXBlobStream::~TVORLEXBlobStream() {
  if (FOpened) {
    try {
      // The mark must come before FreesValue: during an edit it makes that test false, so the
      // changed value stays open for the post.
      if (FModified) FDataSet->SetBlobModified(FField);
      if (FreesValue())
        TCursorAccess(FDataSet->Handle())
            .FreeBlob(FFieldNo, FRecordBuffer, FDataSet->PhysicalFields());
    } catch (...) {
      // No exception may leave a destructor, so the dataset gets it instead.
      FDataSet->HandleStreamException(std::current_exception());
    }
  }
  // This has a try block of its own, so the change is reported even when freeing the value failed.
  if (FModified) {
    try {
      FDataSet->FieldChanged(FField);
    } catch (...) {
      FDataSet->HandleStreamException(std::current_exception());
    }
  }
}

std::int64_t TVORLEXBlobStream::Read(void* Buffer, std::int64_t Count) {
  if (!FOpened || Count <= 0) return 0;
  const std::int32_t Read =
      TCursorAccess(FDataSet->Handle())
          .GetBlob(FFieldNo, FRecordBuffer, static_cast<std::int32_t>(FPosition), Buffer,
                   static_cast<std::int32_t>(Count), FDataSet->PhysicalFields());
  // The position moves by what the engine delivered, which may be less than Count.
  FPosition += Read;
  return Read;
}

std::int64_t TVORLEXBlobStream::Write(const void* Buffer, std::int64_t Count) {
  if (!FOpened) return 0;
  TCursorAccess(FDataSet->Handle())
      .PutBlob(FFieldNo, FRecordBuffer, static_cast<std::int32_t>(FPosition), Buffer,
               static_cast<std::int32_t>(Count));
  FPosition += Count;
  FModified = true;
  return Count;
}

std::int64_t TVORLEXBlobStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning:
      FPosition = Offset;
      break;
    case TSeekOrigin::soCurrent:
      FPosition += Offset;
      break;
    case TSeekOrigin::soEnd:
      // The offset is added to the size: -10 on a 100-byte value gives position 90.
      FPosition = GetBlobSize() + Offset;
      break;
  }
  return FPosition;
}

void TVORLEXBlobStream::SetSize(std::int64_t NewSize) {
  if (!FOpened) return;
  const std::int64_t Current = GetBlobSize();
  if (NewSize == Current) return;
  const TCursorAccess Cursor(FDataSet->Handle());
  // Growing is a put of no bytes at offset NewSize, shrinking is a truncation; the stream's
  // position stays where it was in both cases.
  if (NewSize > Current)
    Cursor.PutBlob(FFieldNo, FRecordBuffer, static_cast<std::int32_t>(NewSize), nullptr, 0);
  else
    Cursor.TruncateBlob(FFieldNo, FRecordBuffer, static_cast<std::int32_t>(NewSize));
  FModified = true;
}

void TVORLEXBlobStream::Truncate() {
  if (!FOpened) return;
  TCursorAccess(FDataSet->Handle())
      .TruncateBlob(FFieldNo, FRecordBuffer, static_cast<std::int32_t>(FPosition));
  FModified = true;
}

std::int64_t TVORLEXBlobStream::GetBlobSize() {
  if (!FOpened) return 0;
  return TCursorAccess(FDataSet->Handle()).GetBlobSize(FFieldNo, FRecordBuffer);
}

}  // namespace vorlex
