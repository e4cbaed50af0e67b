// A copy of the current record to start a new one from: the values without
// the autoincrement numbers the new record will get, and each BLOB as a value
// of its own, so that changing the copy never touches the original's chain.
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

std::uint16_t TCursorBlobs::CloneCurrentRecord(std::uint8_t* Buffer) {
  if (Identity.GetIsRemote()) RaiseNoRemoteRoad();
  std::uint16_t Result = 0;
  Navigation.RunRead([&] {
    Navigation.RefreshCurrentRecord(TReadDirection::None);
    Navigation.VerifyCurrentRecord(TReadDirection::None);
    TDataCursor& Owner = Cursor();
    if (Owner.GetAtBOF() && Owner.GetAtEOF()) {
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
    Copy->UseCount = 1;
    PutImageInt32(Buffer, BlobValueOffset(Field), -static_cast<std::int32_t>(Copy->Handle()));
    Buffer[Field.Offset] = Copy->GetLength() != 0 ? 1 : 0;
    Made.push_back(std::move(Copy));
  }
}

}  // namespace vorlex
