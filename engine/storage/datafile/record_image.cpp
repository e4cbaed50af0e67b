#include "engine/storage/datafile/record_image.h"

#include <algorithm>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/data_header.h"

namespace vorlex {

namespace O = RecordHeaderOffset;

std::uint8_t GetRecordStatus(const std::uint8_t* Record) {
  return Record[O::Status];
}
void SetRecordStatus(std::uint8_t* Record, std::uint8_t Status) {
  Record[O::Status] = Status;
}

std::int32_t GetRecordNextFreeNumber(const std::uint8_t* Record) {
  return Record[O::Status] == RecordStatusDeleted ? GetImageInt32(Record, O::Number) : 0;
}
void SetRecordNextFreeNumber(std::uint8_t* Record, std::int32_t Number) {
  PutImageInt32(Record, O::Number, Number);
}

std::int32_t GetRecordOriginalNumber(const std::uint8_t* Record) {
  return GetImageInt32(Record, O::Number);
}
void SetRecordOriginalNumber(std::uint8_t* Record, std::int32_t Number) {
  PutImageInt32(Record, O::Number, Number);
}

std::int32_t GetRecordID(const std::uint8_t* Record) {
  return GetImageInt32(Record, O::RecordID);
}
void SetRecordID(std::uint8_t* Record, std::int32_t ID) {
  PutImageInt32(Record, O::RecordID, ID);
}

TMD5Digest GetRecordHash(const std::uint8_t* Record) {
  TMD5Digest Hash;
  std::copy_n(Record + O::RecordHash, Hash.size(), Hash.begin());
  return Hash;
}
void SetRecordHash(std::uint8_t* Record, const TMD5Digest& Hash) {
  std::copy(Hash.begin(), Hash.end(), Record + O::RecordHash);
}

TRecordLayout ComputeRecordLayout(const std::vector<TFieldDefinition>& Definitions) {
  TRecordLayout Layout;
  int Size = RecordHeaderSize;
  for (const TFieldDefinition& D : Definitions) {
    if (D.DataType == VORLEX_TYPE_BLOB) {
      if (Layout.BlobFieldCount == MaxBlobFieldCount) {
        Layout.ErrorCode = VORLEX_BLOBLIMIT;
        return Layout;
      }
      ++Layout.BlobFieldCount;
    }
    if (!D.Calculated) Size += D.PhysicalSize + 1;
  }
  Size = RoundRecordSize(Size);
  if (Size >= MaxRecordSize) {
    Layout.ErrorCode = VORLEX_RECTOOBIG;
    return Layout;
  }
  Layout.RecordSize = static_cast<std::uint16_t>(Size);
  return Layout;
}

}  // namespace vorlex
