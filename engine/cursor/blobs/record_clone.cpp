// A copy of the current record to start a new one from: the values without
// the autoincrement numbers the new record will get, and each BLOB as a value
// of its own, so that changing the copy never touches the original's chain.
// The values are the engine's own opens: the post of the new record (or its
// cancel) lets them go, so records started as copies one after another hold
// no more buffers than one record has BLOBs.
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/remote/remote_blobs.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

std::uint16_t TCursorBlobs::CloneCurrentRecord(std::uint8_t* Buffer) {
  if (Identity.GetIsRemote()) return CloneRemote(Buffer);
  std::uint16_t Result = 0;
  Navigation.RunRead([&] {
    Navigation.RefreshCurrentRecord(TReadDirection::None);
    Navigation.VerifyCurrentRecord(TReadDirection::None);
    if (Tree.GetAtBOF() && Tree.GetAtEOF()) {
      Result = VORLEX_NOCURRREC;
      if (Buffer != nullptr) Records.ClearRecord(Buffer);
      return;
    }
    if (Buffer == nullptr) return;
    // The source is a private image: reading a BLOB may bring its record up
    // to date, which must not change the cursor's current record.
    const std::uint16_t Size = Records.GetRecordSize();
    std::vector<std::uint8_t> Image(Records.GetCurrentRecord()->Bytes(),
                                    Records.GetCurrentRecord()->Bytes() + Size);
    Records.ClearRecord(Buffer);
    std::vector<std::unique_ptr<TBlobBuffer>> Made;
    try {
      CopyFields(Image.data(), Buffer, Made);
    } catch (...) {
      // No handle of a copy that is gone may stay behind.
      Records.ClearRecord(Buffer);
      throw;
    }
    for (auto& Copy : Made) OpenBlobs.push_back(std::move(Copy));
  });
  if (Result == 0 && Buffer != nullptr) Records.CalculateExpressionFields(Buffer);
  return Result;
}

std::uint16_t TCursorBlobs::CloneRemote(std::uint8_t* Buffer) {
  std::vector<std::uint8_t> Image(Records.GetRecordSize());
  std::vector<std::vector<char>> Values;
  const std::uint16_t Result =
      RemoteBlobRequests(Identity).CloneCurrentRecord(RemoteCursor(), Image.data(), Values);
  if (Result != 0) {
    if (Buffer != nullptr) Records.ClearRecord(Buffer);
    return Result;
  }
  // Each BLOB of the server's copy becomes a value of this cursor matching
  // the server's buffer, as an open would make it; they join the open list
  // only once every field is taken.
  std::vector<std::unique_ptr<TBlobBuffer>> Made;
  std::size_t Next = 0;
  const std::uint16_t Count = Records.GetFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Records.GetFieldDefinitionByPos(Pos);
    if (Field.DataType != VORLEX_TYPE_BLOB) continue;
    const std::int32_t ServerValue = GetImageInt32(Image.data(), BlobValueOffset(Field));
    if (ServerValue >= 0 || Next >= Values.size()) continue;
    if (static_cast<int>(OpenBlobs.size() + Made.size()) >= MaxOpenBlobs)
      RaiseError(VORLEX_OPENBLOBLIMIT);
    auto Copy = NewBuffer();
    Copy->FieldDefinition = Field;
    Copy->Value = std::move(Values[Next++]);
    Copy->OpenMode = BlobOpenReadWrite;
    Copy->Modified = true;
    Copy->Internal = true;
    Copy->UseCount = 1;
    Copy->RemoteHandle = static_cast<std::uint32_t>(-ServerValue);
    PutImageInt32(Image.data(), BlobValueOffset(Field), -static_cast<std::int32_t>(Copy->Handle()));
    Image[Field.Offset] = Copy->GetLength() != 0 ? 1 : 0;
    Made.push_back(std::move(Copy));
  }
  for (auto& Copy : Made) OpenBlobs.push_back(std::move(Copy));
  if (Buffer != nullptr) {
    std::memcpy(Buffer, Image.data(), Image.size());
    return Result;
  }
  // Nobody takes the copy: the server's buffers go again.
  FreeBlobCopies(Image.data(), TBlobFieldList::Logical);
  return Result;
}

void TCursorBlobs::CopyFields(std::uint8_t* Source, std::uint8_t* Buffer,
                              std::vector<std::unique_ptr<TBlobBuffer>>& Made) {
  const std::uint16_t Count = Records.GetFieldCount();
  for (std::uint16_t No = 1; No <= Count; ++No) {
    const TFieldDefinition& Field = *Records.GetFieldDefinitionByPos(No);
    if (Source[Field.Offset] == 0) continue;
    if (Field.DataType == VORLEX_TYPE_INT32 && Field.SubType == VORLEX_SUBTYPE_AUTOINC) continue;
    if (Field.DataType != VORLEX_TYPE_BLOB || Field.Calculated != 0) {
      std::memcpy(Buffer + Field.Offset, Source + Field.Offset,
                  static_cast<std::size_t>(Field.PhysicalSize) + 1);
      continue;
    }
    if (static_cast<int>(OpenBlobs.size() + Made.size()) >= MaxOpenBlobs)
      RaiseError(VORLEX_OPENBLOBLIMIT);
    // The value is read as the source record names it, then becomes a new
    // value of the copy: no chain yet, written as a new one by its post.
    TBlobBuffer Original(Identity.GetOwner());
    Original.FieldDefinition = Field;
    Original.FirstBlock = GetImageInt32(Source, BlobValueOffset(Field));
    Original.Signature = GetImageInt32(Source, BlobValueOffset(Field) + BlobSignatureOffset);
    Original.RecordNumber = TCursorRecords::GetRecordNo(Source);
    ReadValue(Original, Field, Source);
    auto Copy = std::make_unique<TBlobBuffer>(Identity.GetOwner());
    if (Copy->Handle() > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
      RaiseError(VORLEX_OPENBLOBLIMIT);
    Copy->FieldDefinition = Field;
    Copy->Value = std::move(Original.Value);
    Copy->OpenMode = BlobOpenReadWrite;
    Copy->Modified = true;
    Copy->Internal = true;
    Copy->UseCount = 1;
    PutImageInt32(Buffer, BlobValueOffset(Field), -static_cast<std::int32_t>(Copy->Handle()));
    Buffer[Field.Offset] = Copy->GetLength() != 0 ? 1 : 0;
    Made.push_back(std::move(Copy));
  }
}

}  // namespace vorlex
