// The 768-byte index definition record. An index file stores 32 of them after
// its header (slot 0 the primary index, 1 to 30 the secondary indexes, 31 the
// full-text index), and the components and the wire pass them in the same
// stored form; ReadIndexDefinition and WriteIndexDefinition convert between
// that form and the in-memory record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlex {

// Bytes of one stored index definition.
inline constexpr int IndexDefinitionSize = 768;
// Characters an index name may have.
inline constexpr int IndexNameLength = 60;
// Key fields of one index.
inline constexpr int MaxIndexFields = 128;

// Definition slots of an index file.
inline constexpr int IndexSlotCount = 32;
inline constexpr int PrimaryIndexSlot = 0;
inline constexpr int MaxSecondaryIndexes = 30;
inline constexpr int FullTextIndexSlot = 31;

// Field numbers of the system fields in a key's field list.
inline constexpr std::int16_t RecordIDKeyField = -1;
inline constexpr std::int16_t RecordHashKeyField = -2;

// The full-text index's fixed settings.
inline constexpr const char* FullTextIndexName = "Sys Text";
inline constexpr std::uint16_t FullTextKeySize = 68;
inline constexpr std::uint8_t FullTextCompression = 3;

// Key compression modes of leaf pages.
inline constexpr std::uint8_t CompressNone = 0;
inline constexpr std::uint8_t CompressDuplicates = 1;
inline constexpr std::uint8_t CompressTrailing = 2;
inline constexpr std::uint8_t CompressFull = 3;

// Offsets of the stored definition.
namespace IndexDefinitionOffset {
inline constexpr int Name = 0;
inline constexpr int KeySize = 61;
inline constexpr int Descending = 126;
inline constexpr int CaseInsensitive = 127;
inline constexpr int Unique = 128;
inline constexpr int Compression = 129;
inline constexpr int FieldCount = 130;
inline constexpr int DescendingFields = 131;  // flag of key field i (from 1) at 130 + i
inline constexpr int FieldNumbers = 259;      // number of key field i (from 1) at 257 + 2i
inline constexpr int NoKeyStatistics = 515;
inline constexpr int RebuildMark = 516;
inline constexpr int RemoveMark = 517;
inline constexpr int Reserved = 518;
}  // namespace IndexDefinitionOffset

struct TIndexDefinition {
  std::string Name;             // empty for the primary index
  std::uint16_t KeySize = 0;    // bytes of one key
  std::uint8_t Descending = 0;  // reported only; the order comes from DescendingFields
  std::uint8_t CaseInsensitive = 0;
  std::uint8_t Unique = 0;       // keys carry no record-ID suffix
  std::uint8_t Compression = 0;  // key compression of leaf pages, 0 to 3
  std::uint8_t FieldCount = 0;
  std::array<std::uint8_t, MaxIndexFields> DescendingFields{};  // [0] is key field 1
  std::array<std::int16_t, MaxIndexFields> FieldNumbers{};      // ends at the first 0
  std::uint8_t NoKeyStatistics = 0;  // branch entries carry no key counts
  std::uint8_t RebuildMark = 0;      // run time only; stored as 0
  std::uint8_t RemoveMark = 0;       // run time only: a repair removes the index

  bool operator==(const TIndexDefinition&) const = default;
};

using TIndexDefinitionImage = std::array<std::uint8_t, IndexDefinitionSize>;

// Reads a stored definition. The name takes its stored length byte as it
// stands (an over-long name shows as such) but never reaches past the record.
TIndexDefinition ReadIndexDefinition(const std::uint8_t* Image);
// Writes the stored form: the name cut to 60 characters and zero-padded,
// the rebuild mark and the reserved bytes zero.
void WriteIndexDefinition(const TIndexDefinition& Definition, std::uint8_t* Image);

// The primary index used while none is defined: the record ID alone, unique.
TIndexDefinition MakeAutoPrimaryIndex();
// True when the definition is the automatic primary index's (first field
// number -1).
bool IsAutoPrimaryIndex(const TIndexDefinition& Definition);
// Slot 31's settings with no fields.
TIndexDefinition MakeFullTextIndex();

}  // namespace vorlex
