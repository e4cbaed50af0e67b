// The record hash: what a post compares to see whether the stored record
// changed since it was read.
#include <cstring>

#include "engine/cursor/editing/record_editing.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/data_header.h"

namespace vorlex {

void TRecordEditing::CalcRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest) {
  const int Size = Records.GetPhysicalRecordSize();
  const int Hashed = Size - RecordHeaderSize;
  if (Records.GetBlobFieldCount() == 0 && !Identity.Flags().IsResultSet) {
    Digest = MD5Buffer(Buffer + RecordHeaderSize, Hashed);
    return;
  }
  std::uint8_t* Image = Records.GetHashRecord()->Bytes();
  std::memset(Image, 0, static_cast<std::size_t>(Size));
  const std::uint16_t Count = Records.GetPhysicalFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Records.GetPhysicalFieldDefinitionByPos(Pos);
    if (Field.DataType == VORLEX_TYPE_BLOB || Field.NoHash != 0) continue;
    // The null-flag byte and the value.
    std::memcpy(Image + Field.Offset, Buffer + Field.Offset, 1u + Field.PhysicalSize);
  }
  Digest = MD5Buffer(Image + RecordHeaderSize, Hashed);
}

}  // namespace vorlex
