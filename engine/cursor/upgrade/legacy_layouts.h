// The stored layouts of table files written by the file-format versions
// before the current one (0 to 5): the field definitions, records, index
// header and index definitions, full-text data pages and BLOB file of those
// versions. Every offset and size here is persistent: it is how those files
// were written, and the upgrade reads them by it.
#pragma once

#include <cstdint>

namespace vorlex {

// Bytes in front of the first field definition of an older data file (the
// header; only its first 127 bytes are used).
inline constexpr int LegacyDataHeaderSize = 512;

// The older field definition: 265 bytes up to version 2, 768 from version 3.
struct TLegacyFieldLayout {
  int Size;
  int DataType;
  int SubType;
  int DeclaredSize;  // one byte
  int Decimals;
  int BCDScale;    // the scale old BCD values were written with
  int NullOffset;  // two bytes: the null-flag byte of the field in the old record
  int Required;
  int CharCase;  // -1: the version has none (0)
  int MinValue;
  int MaxValue;
  int DefaultValue;
};
inline constexpr int LegacyFieldNoOffset = 0;
inline constexpr int LegacyFieldNameOffset = 2;
inline constexpr int LegacyFieldNameLength = 30;
inline constexpr int LegacyFieldDescriptionOffset = 33;
inline constexpr int LegacyFieldTextLength = 50;  // description, minimum, maximum, default

// Bytes of the header of an older record: status, number, record ID.
inline constexpr int LegacyRecordHeaderSize = 9;
// Bytes of an older BCD value: the Comp form (comp_form.h).
inline constexpr int LegacyBCDSize = 8;
// Bytes of an older BLOB reference after its null flag: the byte offset of
// the first block, then (version 4) the signature.
inline constexpr int LegacyBlobOffsetSize = 4;
inline constexpr int LegacyBlobSignatureSize = 4;

// The older index file: its header holds the definitions (primary first).
struct TLegacyIndexLayout {
  int HeaderSize;
  int DefinitionSize;
  int KeySizeBytes;  // 1 or 2
  int Descending;
  int CaseInsensitive;
  int Unique;
  int Compression;  // -1: the version has none (0)
  int FieldCount;
  int FieldNumbers;  // 16 two-byte numbers
};
inline constexpr int LegacyIndexStampOffset = 0;
inline constexpr int LegacySecondaryCountOffset = 13;
inline constexpr int LegacyIndexDefinitionsOffset = 14;
inline constexpr int LegacyIndexNameLength = 30;
inline constexpr int LegacyIndexKeySizeOffset = 31;
inline constexpr int LegacyIndexFieldCount = 16;
// The full-text index in the header of versions 3 to 5.
inline constexpr int LegacyTextFieldCountOffset = 3891;  // one byte
inline constexpr int LegacyTextFieldNumbersOffset = 3908;
inline constexpr int LegacyTextFirstPageOffset = 3950;
inline constexpr int LegacyAutoPrimaryOffset = 3978;
// Full-text data pages of version 5: page n at n x 4096, the next page's
// number at byte 7 (the previous one's at byte 3).
inline constexpr int LegacyTextPageSize = 4096;

// The older BLOB file: a header, then blocks of the data header's block size
// with today's 18-byte block header. Up to version 4 the chain values (the
// header's free-chain head and next buffer, a block's previous and next) are
// byte offsets in the file.
inline constexpr int LegacyBlobHeaderSize = 512;
inline constexpr int LegacyBlobStampOffset = 0;
inline constexpr int LegacyBlobFreeChainOffset = 9;
inline constexpr int LegacyBlobNextBufferOffset = 13;

// Keys of the legacy scrambler for everything of an encrypted older table
// but its header's description and password: field definitions, records,
// the index header, full-text pages and BLOB blocks.
inline constexpr std::uint8_t LegacyContentKey1 = 0x5B;
inline constexpr std::uint8_t LegacyContentKey2 = 0xD2;

const TLegacyFieldLayout& LegacyFieldLayout(std::uint8_t Version);
const TLegacyIndexLayout& LegacyIndexLayout(std::uint8_t Version);

// The block number of a chain value of a version 0 to 4 BLOB file: the
// offset's block from 1, 0 for 0 (or anything before the first block).
std::int32_t LegacyBlobOffsetToNumber(std::int32_t Offset, std::int32_t BlockSize);

}  // namespace vorlex
