/*
 * Adds up the record size of a new table field by field and stops with an error code at the first
 * limit passed.
 */
#include "engine/storage/datafile/record_image.h"

#include <algorithm>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/data_header.h"

namespace vorlex {

TRecordLayout ComputeRecordLayout(const std::vector<TFieldDefinition>& Definitions) {
  TRecordLayout Layout;
  int Size = RecordHeaderSize;
  for (const TFieldDefinition& D : Definitions) {
    if (D.DataType == VORLEX_TYPE_BLOB) {
      // Tested before counting, so the 129th BLOB field is refused; calculated BLOB fields count
      // too.
      if (Layout.BlobFieldCount == MaxBlobFieldCount) {
        Layout.ErrorCode = VORLEX_BLOBLIMIT;
        return Layout;
      }
      ++Layout.BlobFieldCount;
    }
    if (!D.Calculated) Size += D.PhysicalSize + 1;
  }
  // Fields of 4 and 21 bytes give 25 + 5 + 22 = 52, rounded to 56.
  Size = RoundRecordSize(Size);
  if (Size >= MaxRecordSize) {
    Layout.ErrorCode = VORLEX_RECTOOBIG;
    return Layout;
  }
  Layout.RecordSize = static_cast<std::uint16_t>(Size);
  return Layout;
}

}  // namespace vorlex
