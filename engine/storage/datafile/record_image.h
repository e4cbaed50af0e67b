// The image of one record, the same in a cursor's record buffer and in a data
// file slot: a 25-byte record header (status, free-chain link or own slot
// number, record ID, record hash), then per stored field its null-flag byte
// and value, then zero padding up to the record size. Also the computation of
// a new table's record size from its field definitions.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/crypto/md5.h"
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

std::uint8_t GetRecordStatus(const std::uint8_t* Record);
void SetRecordStatus(std::uint8_t* Record, std::uint8_t Status);
// The next deleted slot when the record is deleted, else 0.
std::int32_t GetRecordNextFreeNumber(const std::uint8_t* Record);
void SetRecordNextFreeNumber(std::uint8_t* Record, std::int32_t Number);
std::int32_t GetRecordOriginalNumber(const std::uint8_t* Record);
void SetRecordOriginalNumber(std::uint8_t* Record, std::int32_t Number);
std::int32_t GetRecordID(const std::uint8_t* Record);
void SetRecordID(std::uint8_t* Record, std::int32_t ID);
TMD5Digest GetRecordHash(const std::uint8_t* Record);
void SetRecordHash(std::uint8_t* Record, const TMD5Digest& Hash);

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
