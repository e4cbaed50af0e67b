// The image of one record, the same in a cursor's record buffer and in a data
// file slot: a 25-byte record header (status, free-chain link or own slot
// number, record ID, record hash), then per stored field its null-flag byte
// and value, then zero padding up to the record size. Also the computation of
// a new table's record size from its field definitions.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

// Status byte values of a record.
inline constexpr std::uint8_t RecordStatusLive = 0;
inline constexpr std::uint8_t RecordStatusDeleted = 1;
inline constexpr std::uint8_t RecordStatusCached = 3;  // written in a cached-updates table

namespace RecordHeaderOffset {
inline constexpr int Status = 0;
inline constexpr int Number =
    1;  // NextFreeNumber of a deleted record, OriginalNumber of a live one
inline constexpr int RecordID = 5;
inline constexpr int RecordHash = 9;
}  // namespace RecordHeaderOffset

// The header items are read and written in line: every record read, stored
// or compared takes several of them, and a call cost more than the access.
inline std::uint8_t GetRecordStatus(const std::uint8_t* Record) {
  return Record[RecordHeaderOffset::Status];
}
inline void SetRecordStatus(std::uint8_t* Record, std::uint8_t Status) {
  Record[RecordHeaderOffset::Status] = Status;
}
// The next deleted slot when the record is deleted, else 0.
inline std::int32_t GetRecordNextFreeNumber(const std::uint8_t* Record) {
  return Record[RecordHeaderOffset::Status] == RecordStatusDeleted
             ? GetImageInt32(Record, RecordHeaderOffset::Number)
             : 0;
}
inline void SetRecordNextFreeNumber(std::uint8_t* Record, std::int32_t Number) {
  PutImageInt32(Record, RecordHeaderOffset::Number, Number);
}
inline std::int32_t GetRecordOriginalNumber(const std::uint8_t* Record) {
  return GetImageInt32(Record, RecordHeaderOffset::Number);
}
inline void SetRecordOriginalNumber(std::uint8_t* Record, std::int32_t Number) {
  PutImageInt32(Record, RecordHeaderOffset::Number, Number);
}
inline std::int32_t GetRecordID(const std::uint8_t* Record) {
  return GetImageInt32(Record, RecordHeaderOffset::RecordID);
}
inline void SetRecordID(std::uint8_t* Record, std::int32_t ID) {
  PutImageInt32(Record, RecordHeaderOffset::RecordID, ID);
}
inline TMD5Digest GetRecordHash(const std::uint8_t* Record) {
  TMD5Digest Hash;
  std::memcpy(Hash.data(), Record + RecordHeaderOffset::RecordHash, Hash.size());
  return Hash;
}
inline void SetRecordHash(std::uint8_t* Record, const TMD5Digest& Hash) {
  std::memcpy(Record + RecordHeaderOffset::RecordHash, Hash.data(), Hash.size());
}

// Rounds a record size up to the next multiple of 8.
constexpr int RoundRecordSize(int Size) {
  return (Size + 7) / 8 * 8;
}

// Outcome of laying out the records of a new table.
struct TRecordLayout {
  std::uint16_t ErrorCode = 0;  // 0, 9498 (too many BLOB fields) or 9477 (record too big)
  std::uint16_t RecordSize = 0;
  std::uint16_t BlobFieldCount = 0;
};

// The record size of a table with these definitions: 25 plus PhysicalSize + 1
// for every field that is not calculated, rounded up to a multiple of 8; it
// must stay below 65535, and a table takes at most 128 BLOB fields.
TRecordLayout ComputeRecordLayout(const std::vector<TFieldDefinition>& Definitions);

}  // namespace vorlex
