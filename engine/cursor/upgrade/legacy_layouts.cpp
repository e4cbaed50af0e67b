#include "engine/cursor/upgrade/legacy_layouts.h"

namespace vorlex {

namespace {

constexpr TLegacyFieldLayout FieldsUpTo2{.Size = 265,
                                         .DataType = 84,
                                         .SubType = 85,
                                         .DeclaredSize = 86,
                                         .Decimals = 87,
                                         .BCDScale = 87,
                                         .NullOffset = 88,
                                         .Required = 90,
                                         .CharCase = -1,
                                         .MinValue = 92,
                                         .MaxValue = 143,
                                         .DefaultValue = 194};
constexpr TLegacyFieldLayout FieldsFrom3{.Size = 768,
                                         .DataType = 84,
                                         .SubType = 85,
                                         .DeclaredSize = 86,
                                         .Decimals = 87,
                                         .BCDScale = 89,
                                         .NullOffset = 90,
                                         .Required = 92,
                                         .CharCase = 93,
                                         .MinValue = 94,
                                         .MaxValue = 145,
                                         .DefaultValue = 196};
constexpr TLegacyFieldLayout FieldsOf3 = [] {
  TLegacyFieldLayout Layout = FieldsFrom3;
  Layout.CharCase = -1;
  return Layout;
}();

constexpr TLegacyIndexLayout IndexesUpTo2{.HeaderSize = 2560,
                                          .DefinitionSize = 76,
                                          .KeySizeBytes = 1,
                                          .Descending = 32,
                                          .CaseInsensitive = 33,
                                          .Unique = 34,
                                          .Compression = -1,
                                          .FieldCount = 35,
                                          .FieldNumbers = 36};
constexpr TLegacyIndexLayout IndexesFrom3{.HeaderSize = 4096,
                                          .DefinitionSize = 120,
                                          .KeySizeBytes = 2,
                                          .Descending = 33,
                                          .CaseInsensitive = 34,
                                          .Unique = 35,
                                          .Compression = 36,
                                          .FieldCount = 37,
                                          .FieldNumbers = 54};

}  // namespace

const TLegacyFieldLayout& LegacyFieldLayout(std::uint8_t Version) {
  if (Version <= 2) return FieldsUpTo2;
  return Version == 3 ? FieldsOf3 : FieldsFrom3;
}

const TLegacyIndexLayout& LegacyIndexLayout(std::uint8_t Version) {
  return Version <= 2 ? IndexesUpTo2 : IndexesFrom3;
}

std::int32_t LegacyBlobOffsetToNumber(std::int32_t Offset, std::int32_t BlockSize) {
  if (Offset < LegacyBlobHeaderSize || BlockSize <= 0) return 0;
  return (Offset - LegacyBlobHeaderSize) / BlockSize + 1;
}

}  // namespace vorlex
