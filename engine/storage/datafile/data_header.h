// The 512-byte header of a table's data file: the common table-file part, the
// record counters and sizes, the BLOB and index parameters, the description,
// encryption, locale and the application's version numbers. The data header is
// never enciphered.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/foundation/cache/header_codec.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/storage/datafile/table_file_header.h"

namespace vorlex {

// Most field definitions a data file holds.
inline constexpr int MaxFieldCount = 1024;
// Most BLOB fields of one table.
inline constexpr int MaxBlobFieldCount = 128;
// Record sizes must stay below this.
inline constexpr int MaxRecordSize = 65535;
// Bytes of the record header in front of the fields.
inline constexpr int RecordHeaderSize = 25;
// Difference between the day count from 1899-12-30 and the stored
// LastUpdated value.
inline constexpr double LastUpdatedDayShift = 693594.0;
inline constexpr int DataDescriptionLength = 100;

// Offsets of the data-file part of the header.
namespace DataHeaderOffset {
inline constexpr int LastRecordID = 33;
inline constexpr int LastAutoIncID = 37;
inline constexpr int RecordCount = 41;
inline constexpr int RecordSize = 45;
inline constexpr int FieldCount = 47;
inline constexpr int BlobFieldCount = 49;
inline constexpr int BlobBlockSize = 51;
inline constexpr int LastBlobSignature = 55;
inline constexpr int IndexPageSize = 59;
inline constexpr int LastUpdated = 63;
inline constexpr int Description = 71;
inline constexpr int Encrypted = 172;
inline constexpr int PasswordDigest = 173;
inline constexpr int LocaleID = 189;
inline constexpr int UserMajorVersion = 193;
inline constexpr int UserMinorVersion = 195;
inline constexpr int HeaderModified = 197;
}  // namespace DataHeaderOffset

struct TDataHeader : TTableFileHeader {
  std::int32_t LastRecordID = 0;
  std::int32_t LastAutoIncID = 0;
  std::int32_t RecordCount = 0;
  std::uint16_t RecordSize = 0;  // bytes per record slot, a multiple of 8
  std::uint16_t FieldCount = 0;
  std::uint16_t BlobFieldCount = 0;
  std::int32_t BlobBlockSize = 0;
  std::int32_t LastBlobSignature = 0;
  std::int32_t IndexPageSize = 0;
  double LastUpdated = 0.0;  // day count since 1899-12-30 minus 693594.0
  std::string Description;
  std::uint8_t Encrypted = 0;
  TMD5Digest PasswordDigest{};
  std::int32_t LocaleID = 0;
  std::uint16_t UserMajorVersion = 0;
  std::uint16_t UserMinorVersion = 0;
  std::uint8_t HeaderModified = 0;  // the in-memory changed flag, kept only in the file
};

using TTableFileHeaderImage = std::array<std::uint8_t, TableFileHeaderSize>;

// Reads a 512-byte image; the stored HeaderModified byte is kept in the record
// but readers ignore it.
TDataHeader ReadDataHeader(const std::uint8_t* Image);
// Writes the 512-byte image; reserved bytes are zero and the description is
// cut to 100 characters.
void WriteDataHeader(const TDataHeader& Header, std::uint8_t* Image);

// How the data file reads, checks and writes its header: plain on disk; a
// write moves the update stamp forward and sets LastUpdated to now.
extern const THeaderCodec<TDataHeader> DataHeaderCodec;

// Bytes in front of record slot 1: the header and the definitions.
constexpr std::int64_t DataFileHeaderSize(int FieldCount) {
  return TableFileHeaderSize + static_cast<std::int64_t>(768) * FieldCount;
}

// File offset of record slot Number (from 1).
constexpr std::int64_t RecordSlotOffset(int FieldCount, int RecordSize, std::int32_t Number) {
  return DataFileHeaderSize(FieldCount) + static_cast<std::int64_t>(Number - 1) * RecordSize;
}

}  // namespace vorlex
