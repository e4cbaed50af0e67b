#include "engine/sql/execution/group_buffer.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

TGroupBuffer::TGroupBuffer(TDataCursor& Result, std::size_t MemoryLimit)
    : FResult(Result),
      FRecordSize(Result.GetRecordSize()),
      FKeyLength(Result.GetKeyLength()),
      FMemoryLimit(FKeyLength == 0 ? 0 : MemoryLimit),
      FProbe(FKeyLength),
      FIndex(TKeyOrder{this}) {}

bool TGroupBuffer::TKeyOrder::operator()(std::uint32_t A, std::uint32_t B) const {
  return Buffer->FResult.CompareKeys(Buffer->KeyOf(A), Buffer->KeyOf(B),
                                     static_cast<std::uint16_t>(Buffer->FKeyLength)) < 0;
}

const char* TGroupBuffer::KeyOf(std::uint32_t Group) const {
  return Group == ProbeGroup ? FProbe.data() : FKeys.data() + Group * FKeyLength;
}

TGroupLookup TGroupBuffer::Lookup(const std::uint8_t* Row, std::uint8_t*& Group) {
  Group = nullptr;
  if (FMemoryLimit == 0) return TGroupLookup::Full;
  // The key of a row of a non-unique index ends in the row's record ID,
  // which every row read has the same (none yet), so it never tells two
  // groups apart.
  FResult.GetKeyValues(Row, FProbe.data());
  if (const auto At = FIndex.find(ProbeGroup); At != FIndex.end()) {
    Group = FRecords.data() + *At * FRecordSize;
    return TGroupLookup::Found;
  }
  const std::size_t Bytes = (FCount + 1) * (FRecordSize + FKeyLength);
  if (Bytes > FMemoryLimit || FCount >= ProbeGroup) return TGroupLookup::Full;
  FRecords.insert(FRecords.end(), Row, Row + FRecordSize);
  FKeys.insert(FKeys.end(), FProbe.begin(), FProbe.end());
  const auto Number = static_cast<std::uint32_t>(FCount++);
  try {
    FIndex.insert(Number);
  } catch (...) {
    --FCount;
    FRecords.resize(FCount * FRecordSize);
    FKeys.resize(FCount * FKeyLength);
    throw;
  }
  Group = FRecords.data() + Number * FRecordSize;
  return TGroupLookup::Added;
}

void TGroupBuffer::WriteGroups() {
  for (std::size_t I = 0; I < FCount; ++I) {
    FResult.AppendRecord(FRecords.data() + I * FRecordSize, {.Reposition = false});
  }
  FIndex.clear();
  FRecords.clear();
  FKeys.clear();
  FCount = 0;
}

}  // namespace vorlex
