#include "engine/sql/execution/group_buffer.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/execution/row_storing.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

// Whether the current index of Result compares its keys byte for byte:
// not the text index, no string field compared by a locale.
bool ComparesBytes(const TDataCursor& Result) {
  const TIndexTree& Tree = Result.Tree();
  if (Tree.GetIndexPos() == FullTextIndexSlot) return false;
  if (Tree.GetLocaleID() == 0) return true;
  for (const TKeyFieldInfo& Field : Tree.GetKeyFields()) {
    if (Field.DataType == VORLEX_TYPE_ZSTRING) return false;
  }
  return true;
}

std::uint64_t Mix(std::uint64_t Hash, std::uint64_t Word) {
  Hash ^= Word;
  Hash *= 0x9E3779B97F4A7C15ull;
  return Hash ^ (Hash >> 29);
}

// A hash of Length bytes, eight at a time.
std::uint64_t HashBytes(const char* Bytes, std::size_t Length) {
  std::uint64_t Hash = 0x2545F4914F6CDD1Dull ^ Length;
  std::size_t At = 0;
  for (; At + 8 <= Length; At += 8) {
    std::uint64_t Word = 0;
    std::memcpy(&Word, Bytes + At, 8);
    Hash = Mix(Hash, Word);
  }
  if (At < Length) {
    std::uint64_t Word = 0;
    std::memcpy(&Word, Bytes + At, Length - At);
    Hash = Mix(Hash, Word);
  }
  return Mix(Hash, Hash >> 32);
}

constexpr std::size_t FirstSlotCount = 64;

}  // namespace

TGroupBuffer::TGroupBuffer(TDataCursor& Result, std::size_t MemoryLimit)
    : FResult(Result),
      FRecordSize(Result.GetRecordSize()),
      FKeyLength(Result.GetKeyLength()),
      FMemoryLimit(FKeyLength == 0 ? 0 : MemoryLimit),
      FProbe(FKeyLength),
      FHashed(ComparesBytes(Result)),
      FIndex(TKeyOrder{this}) {}

bool TGroupBuffer::TKeyOrder::operator()(std::uint32_t A, std::uint32_t B) const {
  return Buffer->FResult.CompareKeys(Buffer->KeyOf(A), Buffer->KeyOf(B),
                                     static_cast<std::uint16_t>(Buffer->FKeyLength)) < 0;
}

const char* TGroupBuffer::KeyOf(std::uint32_t Group) const {
  return Group == ProbeGroup ? FProbe.data() : KeyAt(Group);
}

char* TGroupBuffer::KeyAt(std::uint32_t Group) const {
  return FKeyChunks[Group >> ChunkShift].get() + (Group & (ChunkGroups - 1)) * FKeyLength;
}

std::uint8_t* TGroupBuffer::RecordOf(std::uint32_t Group) const {
  return FRecordChunks[Group >> ChunkShift].get() + (Group & (ChunkGroups - 1)) * FRecordSize;
}

void TGroupBuffer::MakeRoom() {
  if ((FCount >> ChunkShift) < FRecordChunks.size()) return;
  // Uninitialised: every group's bytes are written when it is kept.
  auto Records = std::make_unique_for_overwrite<std::uint8_t[]>(ChunkGroups * FRecordSize);
  auto Keys = std::make_unique_for_overwrite<char[]>(ChunkGroups * FKeyLength);
  FKeyChunks.reserve(FKeyChunks.size() + 1);
  FRecordChunks.push_back(std::move(Records));
  FKeyChunks.push_back(std::move(Keys));
}

std::uint32_t TGroupBuffer::FindHashed(std::uint64_t Hash, std::size_t& Slot) const {
  const std::size_t Mask = FSlots.size() - 1;
  for (Slot = static_cast<std::size_t>(Hash) & Mask;; Slot = (Slot + 1) & Mask) {
    const std::uint32_t Group = FSlots[Slot];
    if (Group == EmptySlot) return EmptySlot;
    if (FHashes[Group] == Hash && std::memcmp(KeyOf(Group), FProbe.data(), FKeyLength) == 0) {
      return Group;
    }
  }
}

void TGroupBuffer::GrowSlots() {
  const std::size_t Count = FSlots.empty() ? FirstSlotCount : FSlots.size() * 2;
  std::vector<std::uint32_t> Slots(Count, EmptySlot);
  const std::size_t Mask = Count - 1;
  for (std::uint32_t Group = 0; Group < FCount; ++Group) {
    std::size_t Slot = static_cast<std::size_t>(FHashes[Group]) & Mask;
    while (Slots[Slot] != EmptySlot) Slot = (Slot + 1) & Mask;
    Slots[Slot] = Group;
  }
  FSlots.swap(Slots);
}

std::uint32_t TGroupBuffer::FindGroup(std::uint64_t& Hash, std::size_t& Slot) const {
  if (!FHashed) {
    const auto At = FIndex.find(ProbeGroup);
    return At == FIndex.end() ? EmptySlot : *At;
  }
  Hash = HashBytes(FProbe.data(), FKeyLength);
  if (FSlots.empty()) return EmptySlot;
  return FindHashed(Hash, Slot);
}

void TGroupBuffer::FileGroup(std::uint32_t Number, std::uint64_t Hash, std::size_t Slot) {
  if (!FHashed) {
    FIndex.insert(Number);
    return;
  }
  FHashes.push_back(Hash);
  if (FSlots.empty() || (static_cast<std::size_t>(Number) + 1) * 2 > FSlots.size()) {
    // The new group is counted, so that the larger table takes it too.
    GrowSlots();
    return;
  }
  FSlots[Slot] = Number;
}

TGroupLookup TGroupBuffer::Lookup(const std::uint8_t* Row, std::uint8_t*& Group) {
  Group = nullptr;
  if (FMemoryLimit == 0) return TGroupLookup::Full;
  // The key of a row of a non-unique index ends in the row's record ID,
  // which every row read has the same (none yet), so it never tells two
  // groups apart.
  FResult.GetKeyValues(Row, FProbe.data());
  std::uint64_t Hash = 0;
  std::size_t Slot = 0;
  if (const std::uint32_t Found = FindGroup(Hash, Slot); Found != EmptySlot) {
    Group = RecordOf(Found);
    return TGroupLookup::Found;
  }
  // Each group also takes its hash and two slots.
  const std::size_t Bytes = (FCount + 1) * (FRecordSize + FKeyLength + 16);
  if (Bytes > FMemoryLimit || FCount >= ProbeGroup - 1) return TGroupLookup::Full;
  MakeRoom();
  const auto Number = static_cast<std::uint32_t>(FCount);
  std::memcpy(RecordOf(Number), Row, FRecordSize);
  std::memcpy(KeyAt(Number), FProbe.data(), FKeyLength);
  ++FCount;
  try {
    FileGroup(Number, Hash, Slot);
  } catch (...) {
    // The chunk stays; its slot is taken again by the next new group.
    --FCount;
    FHashes.resize(FHashed ? FCount : 0);
    throw;
  }
  Group = RecordOf(Number);
  return TGroupLookup::Added;
}

void TGroupBuffer::WriteGroups() {
  for (std::uint32_t I = 0; I < FCount; ++I) AppendResultRow(FResult, RecordOf(I));
  FIndex.clear();
  FSlots.clear();
  FHashes.clear();
  FRecordChunks.clear();
  FKeyChunks.clear();
  FCount = 0;
}

}  // namespace vorlex
