// The stored layouts of a table's BLOB file: its 512-byte header (the common
// table-file part and the changed flag) and the 18-byte header in front of the
// data of every block. Block n lies at 512 + (n - 1) x block size; the block
// size comes from the data file's header.
#pragma once

#include <cstdint>

#include "engine/foundation/cache/header_codec.h"
#include "engine/storage/datafile/table_file_header.h"

namespace vorlex {

// Bytes of the header of every block.
inline constexpr int BlockHeaderSize = 18;
// Offset of the stored changed flag in the BLOB file header.
inline constexpr int BlobHeaderModifiedOffset = 33;

struct TBlobHeader : TTableFileHeader {
  std::uint8_t HeaderModified = 0;  // the in-memory changed flag, kept only in the file
};

namespace BlockHeaderOffset {
inline constexpr int PrevNumber = 0;
inline constexpr int NextNumber = 4;
inline constexpr int Length = 8;
inline constexpr int BlobSignature = 10;
inline constexpr int TotalLength = 14;
}  // namespace BlockHeaderOffset

struct TBlockHeader {
  std::int32_t PrevNumber = 0;     // previous block of the chain, 0 for the first
  std::int32_t NextNumber = 0;     // next block of the chain (of the free chain on a free block)
  std::uint16_t Length = 0;        // data bytes used in this block
  std::int32_t BlobSignature = 0;  // signature of the value the block belongs to
  std::int32_t TotalLength = 0;    // the whole stored value's length, in the first block only
};

TBlobHeader ReadBlobHeader(const std::uint8_t* Image);
// Writes the 512-byte image; reserved bytes are zero.
void WriteBlobHeader(const TBlobHeader& Header, std::uint8_t* Image);

// How the BLOB file reads, checks and writes its header: enciphered on disk;
// a write moves the update stamp forward.
extern const THeaderCodec<TBlobHeader> BlobHeaderCodec;

TBlockHeader ReadBlockHeader(const std::uint8_t* Image);
void WriteBlockHeader(const TBlockHeader& Header, std::uint8_t* Image);

// File offset of block Number (from 1).
constexpr std::int64_t BlobBlockOffset(std::int32_t BlockSize, std::int32_t Number) {
  return TableFileHeaderSize + static_cast<std::int64_t>(Number - 1) * BlockSize;
}

}  // namespace vorlex
