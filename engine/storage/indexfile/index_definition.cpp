/*
 * Converts index definitions between the 768-byte stored record and TIndexDefinition, and builds
 * the two definitions with fixed settings: the automatic primary index and the full-text index.
 * Reading and writing address the same offsets, so a change in one direction needs its match in
 * the other. No value is judged here; CheckIndexHeader does that on the record in memory.
 */
#include "engine/storage/indexfile/index_definition.h"

#include <algorithm>

#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace Off = IndexDefinitionOffset;

TIndexDefinition ReadIndexDefinition(const std::uint8_t* Image) {
  TIndexDefinition D;
  D.Name = GetImageText(Image, IndexDefinitionSize, Off::Name);
  D.KeySize = GetImageUInt16(Image, Off::KeySize);
  D.Descending = GetImageByte(Image, Off::Descending);
  D.CaseInsensitive = GetImageByte(Image, Off::CaseInsensitive);
  D.Unique = GetImageByte(Image, Off::Unique);
  D.Compression = GetImageByte(Image, Off::Compression);
  D.FieldCount = GetImageByte(Image, Off::FieldCount);
  // All 128 entries are read whatever FieldCount says, so the two can be compared later. The cast
  // brings back the sign: a stored 65535 becomes -1, the record ID.
  for (int i = 0; i < MaxIndexFields; ++i) {
    D.DescendingFields[static_cast<std::size_t>(i)] =
        GetImageByte(Image, static_cast<std::size_t>(Off::DescendingFields + i));
    D.FieldNumbers[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        GetImageUInt16(Image, static_cast<std::size_t>(Off::FieldNumbers + 2 * i)));
  }
  D.NoKeyStatistics = GetImageByte(Image, Off::NoKeyStatistics);
  D.RebuildMark = GetImageByte(Image, Off::RebuildMark);
  D.RemoveMark = GetImageByte(Image, Off::RemoveMark);
  return D;
}

void WriteIndexDefinition(const TIndexDefinition& D, std::uint8_t* Image) {
  // The bytes that no call below sets, such as the rebuild mark, get their zero here and not from
  // the caller's buffer.
  std::fill_n(Image, IndexDefinitionSize, std::uint8_t{0});
  PutImageText(Image, Off::Name, IndexNameLength, D.Name);
  PutImageUInt16(Image, Off::KeySize, D.KeySize);
  PutImageByte(Image, Off::Descending, D.Descending);
  PutImageByte(Image, Off::CaseInsensitive, D.CaseInsensitive);
  PutImageByte(Image, Off::Unique, D.Unique);
  PutImageByte(Image, Off::Compression, D.Compression);
  PutImageByte(Image, Off::FieldCount, D.FieldCount);
  for (int i = 0; i < MaxIndexFields; ++i) {
    PutImageByte(Image, static_cast<std::size_t>(Off::DescendingFields + i),
                 D.DescendingFields[static_cast<std::size_t>(i)]);
    PutImageUInt16(Image, static_cast<std::size_t>(Off::FieldNumbers + 2 * i),
                   static_cast<std::uint16_t>(D.FieldNumbers[static_cast<std::size_t>(i)]));
  }
  PutImageByte(Image, Off::NoKeyStatistics, D.NoKeyStatistics);
  PutImageByte(Image, Off::RemoveMark, D.RemoveMark);
}

TIndexDefinition MakeAutoPrimaryIndex() {
  TIndexDefinition D;
  D.KeySize = 5;
  D.Unique = 1;
  D.FieldCount = 1;
  D.FieldNumbers[0] = RecordIDKeyField;
  return D;
}

bool IsAutoPrimaryIndex(const TIndexDefinition& Definition) {
  return Definition.FieldNumbers[0] == RecordIDKeyField;
}

TIndexDefinition MakeFullTextIndex() {
  // ProperFullText tests these four settings and RepairIndexHeader restores them one by one, so
  // the three places must agree.
  TIndexDefinition D;
  D.Name = FullTextIndexName;
  D.KeySize = FullTextKeySize;
  D.Compression = FullTextCompression;
  D.NoKeyStatistics = 1;
  return D;
}

}  // namespace vorlex
