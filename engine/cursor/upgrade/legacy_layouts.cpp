#include "engine/cursor/upgrade/legacy_layouts.h"

namespace vorlex {

namespace {

// One row a layout. The field definition's columns, in the order of
// TLegacyFieldLayout: size, data type, subtype, declared size, decimals,
// BCD scale, null offset, required, character case, minimum, maximum,
// default.
// clang-format off
constexpr TLegacyFieldLayout FieldsUpTo2{265, 84, 85, 86, 87, 87, 88, 90, -1, 92, 143, 194};
constexpr TLegacyFieldLayout FieldsOf3  {768, 84, 85, 86, 87, 89, 90, 92, -1, 94, 145, 196};
constexpr TLegacyFieldLayout FieldsFrom4{768, 84, 85, 86, 87, 89, 90, 92, 93, 94, 145, 196};
// clang-format on

// The index header's columns, in the order of TLegacyIndexLayout: header
// size, definition size, key size bytes, descending, case-insensitive,
// unique, compression, field count, field numbers.
// clang-format off
constexpr TLegacyIndexLayout IndexesUpTo2{2560,  76, 1, 32, 33, 34, -1, 35, 36};
constexpr TLegacyIndexLayout IndexesFrom3{4096, 120, 2, 33, 34, 35, 36, 37, 54};
// clang-format on

}  // namespace

const TLegacyFieldLayout& LegacyFieldLayout(std::uint8_t Version) {
  if (Version <= 2) return FieldsUpTo2;
  return Version == 3 ? FieldsOf3 : FieldsFrom4;
}

const TLegacyIndexLayout& LegacyIndexLayout(std::uint8_t Version) {
  return Version <= 2 ? IndexesUpTo2 : IndexesFrom3;
}

std::int32_t LegacyBlobOffsetToNumber(std::int32_t Offset, std::int32_t BlockSize) {
  if (Offset < LegacyBlobHeaderSize || BlockSize <= 0) return 0;
  return (Offset - LegacyBlobHeaderSize) / BlockSize + 1;
}

}  // namespace vorlex
