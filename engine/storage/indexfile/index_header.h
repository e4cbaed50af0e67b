// The 512-byte header of an index file: the common table-file part, the
// number of secondary indexes and the root and data-root page of every
// definition slot. Also the fixed layout of the file around it: the block of
// 32 definitions at 512 and the pages from 25088 on.
#pragma once

#include <array>
#include <cstdint>

#include "engine/foundation/cache/header_codec.h"
#include "engine/storage/datafile/table_file_header.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

// The definition block follows the header.
inline constexpr int IndexDefinitionsOffset = TableFileHeaderSize;
inline constexpr int IndexDefinitionsSize = IndexSlotCount * IndexDefinitionSize;  // 24576
// Bytes before page 1.
inline constexpr int IndexFileHeaderSize = IndexDefinitionsOffset + IndexDefinitionsSize;  // 25088

// Offsets of the index-file part of the header.
namespace IndexHeaderOffset {
inline constexpr int SecondaryIndexCount = 33;
inline constexpr int RootPages = 34;
inline constexpr int DataRootPages = 162;
inline constexpr int HeaderModified = 290;
}  // namespace IndexHeaderOffset

struct TIndexHeader : TTableFileHeader {
  std::uint8_t SecondaryIndexCount = 0;                      // 0 to 30
  std::array<std::int32_t, IndexSlotCount> RootPages{};      // 0 when the index is empty
  std::array<std::int32_t, IndexSlotCount> DataRootPages{};  // only slot 31 uses it
  std::uint8_t HeaderModified = 0;                           // the header differs from the file
};

using TIndexHeaderImage = std::array<std::uint8_t, TableFileHeaderSize>;

TIndexHeader ReadIndexHeader(const std::uint8_t* Image);
// Writes all 512 bytes; the reserved ones are zero.
void WriteIndexHeader(const TIndexHeader& Header, std::uint8_t* Image);

// How the index file reads, checks and writes its header: enciphered on
// disk; a write moves the update stamp forward.
extern const THeaderCodec<TIndexHeader> IndexHeaderCodec;

}  // namespace vorlex
