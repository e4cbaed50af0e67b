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

std::uint64_t WordAt(const char* Bytes, std::size_t Word) {
  std::uint64_t Value = 0;
  std::memcpy(&Value, Bytes + Word * 8, 8);
  return Value;
}

// A hash of Words 8-byte words.
std::uint32_t HashWords(const char* Bytes, std::size_t Words) {
  std::uint64_t Hash = 0x2545F4914F6CDD1Dull ^ Words;
  for (std::size_t Word = 0; Word < Words; ++Word) Hash = Mix(Hash, WordAt(Bytes, Word));
  Hash = Mix(Hash, Hash >> 32);
  return static_cast<std::uint32_t>(Hash ^ (Hash >> 32));
}

bool SameWords(const char* A, const char* B, std::size_t Words) {
  for (std::size_t Word = 0; Word < Words; ++Word) {
    if (WordAt(A, Word) != WordAt(B, Word)) return false;
  }
  return true;
}

constexpr std::size_t FirstSlotCount = 64;

// Size rounded up to whole 8-byte words: a kept record starts on a word
// boundary, as a record buffer of its own does.
std::size_t RoundToWord(std::size_t Size) {
  return (Size + 7) & ~std::size_t{7};
}

}  // namespace

TGroupBuffer::TGroupBuffer(TDataCursor& Result, std::size_t MemoryLimit)
    : FResult(Result),
      FRecordSize(Result.GetRecordSize()),
      FKeyLength(Result.GetKeyLength()),
      FKeySpace(RoundToWord(FKeyLength)),
      FEntrySize(FKeySpace + RoundToWord(FRecordSize)),
      FMemoryLimit(FKeyLength == 0 ? 0 : MemoryLimit),
      FProbe(FKeySpace),
      FHashed(ComparesBytes(Result)),
      FIndex(TKeyOrder{this}) {}

bool TGroupBuffer::TKeyOrder::operator()(std::uint32_t A, std::uint32_t B) const {
  return Buffer->FResult.CompareKeys(Buffer->KeyOf(A), Buffer->KeyOf(B),
                                     static_cast<std::uint16_t>(Buffer->FKeyLength)) < 0;
}

const char* TGroupBuffer::KeyOf(std::uint32_t Group) const {
  return Group == ProbeGroup ? FProbe.data() : KeyAt(Group);
}

std::uint8_t* TGroupBuffer::EntryOf(std::uint32_t Group) const {
  return FChunks[Group >> ChunkShift].get() + (Group & (ChunkGroups - 1)) * FEntrySize;
}

char* TGroupBuffer::KeyAt(std::uint32_t Group) const {
  return reinterpret_cast<char*>(EntryOf(Group));
}

std::uint8_t* TGroupBuffer::RecordOf(std::uint32_t Group) const {
  return EntryOf(Group) + FKeySpace;
}

void TGroupBuffer::MakeRoom() {
  if ((FCount >> ChunkShift) < FChunks.size()) return;
  // Uninitialised: every group's bytes are written when it is kept.
  FChunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(ChunkGroups * FEntrySize));
}

std::uint32_t TGroupBuffer::FindHashed(std::uint32_t Hash, std::size_t& Slot) const {
  const std::size_t Mask = FSlots.size() - 1;
  for (Slot = Hash & Mask;; Slot = (Slot + 1) & Mask) {
    const THashSlot& At = FSlots[Slot];
    if (At.Group == EmptySlot) return EmptySlot;
    if (At.Hash == Hash && SameWords(KeyAt(At.Group), FProbe.data(), FKeySpace / 8)) {
      return At.Group;
    }
  }
}

std::size_t TGroupBuffer::FreeSlot(std::uint32_t Hash) const {
  const std::size_t Mask = FSlots.size() - 1;
  std::size_t Slot = Hash & Mask;
  while (FSlots[Slot].Group != EmptySlot) Slot = (Slot + 1) & Mask;
  return Slot;
}

void TGroupBuffer::GrowSlots() {
  const std::size_t Count = FSlots.empty() ? FirstSlotCount : FSlots.size() * 2;
  std::vector<THashSlot> Slots(Count, THashSlot{EmptySlot, 0});
  Slots.swap(FSlots);
  for (const THashSlot& Kept : Slots) {
    if (Kept.Group != EmptySlot) FSlots[FreeSlot(Kept.Hash)] = Kept;
  }
}

std::uint32_t TGroupBuffer::FindGroup(std::uint32_t& Hash, std::size_t& Slot) const {
  if (!FHashed) {
    const auto At = FIndex.find(ProbeGroup);
    return At == FIndex.end() ? EmptySlot : *At;
  }
  Hash = HashWords(FProbe.data(), FKeySpace / 8);
  if (FSlots.empty()) return EmptySlot;
  return FindHashed(Hash, Slot);
}

void TGroupBuffer::FileGroup(std::uint32_t Number, std::uint32_t Hash, std::size_t Slot) {
  if (!FHashed) {
    FIndex.insert(Number);
    return;
  }
  if (FSlots.empty() || (static_cast<std::size_t>(Number) + 1) * 2 > FSlots.size()) {
    // The slot found before the growth means nothing in the larger table.
    GrowSlots();
    Slot = FreeSlot(Hash);
  }
  FSlots[Slot] = THashSlot{Number, Hash};
}

TGroupLookup TGroupBuffer::Lookup(const std::uint8_t* Row, std::uint8_t*& Group) {
  Group = nullptr;
  if (FMemoryLimit == 0) return TGroupLookup::Full;
  // The key of a row of a non-unique index ends in the row's record ID,
  // which every row read has the same (none yet), so it never tells two
  // groups apart.
  FResult.GetKeyValues(Row, FProbe.data());
  if (const std::uint32_t Guessed = GuessGroup(); Guessed != EmptySlot) {
    Group = RecordOf(Guessed);
    return TGroupLookup::Found;
  }
  std::uint32_t Hash = 0;
  std::size_t Slot = 0;
  if (const std::uint32_t Found = FindGroup(Hash, Slot); Found != EmptySlot) {
    ScoreGuess(Found);
    Group = RecordOf(Found);
    return TGroupLookup::Found;
  }
  // Each group also takes two hash slots.
  const std::size_t Bytes = (FCount + 1) * (FEntrySize + 16);
  if (Bytes > FMemoryLimit || FCount >= ProbeGroup - 1) return TGroupLookup::Full;
  MakeRoom();
  const auto Number = static_cast<std::uint32_t>(FCount);
  std::memcpy(RecordOf(Number), Row, FRecordSize);
  std::memcpy(KeyAt(Number), FProbe.data(), FKeySpace);
  ++FCount;
  try {
    FileGroup(Number, Hash, Slot);
  } catch (...) {
    // The chunk stays; its slot is taken again by the next new group.
    --FCount;
    throw;
  }
  FLast = Number;
  Group = RecordOf(Number);
  return TGroupLookup::Added;
}

std::uint32_t TGroupBuffer::NextGroup() const {
  return FLast + 1 < FCount ? FLast + 1 : 0;
}

std::uint32_t TGroupBuffer::GuessGroup() {
  if (!FHashed || FCount == 0 || FGuessScore <= 0) return EmptySlot;
  const std::size_t Words = FKeySpace / 8;
  for (const std::uint32_t Candidate : {FLast, NextGroup()}) {
    if (SameWords(KeyAt(Candidate), FProbe.data(), Words)) {
      FLast = Candidate;
      if (FGuessScore < MaxGuessScore) ++FGuessScore;
      return Candidate;
    }
  }
  return EmptySlot;
}

void TGroupBuffer::ScoreGuess(std::uint32_t Found) {
  // Whether the guess would have found the group tells alike whether it
  // was tried.
  if (Found == FLast || Found == NextGroup()) {
    if (FGuessScore < MaxGuessScore) ++FGuessScore;
  } else if (FGuessScore > -MaxGuessScore) {
    --FGuessScore;
  }
  FLast = Found;
}

void TGroupBuffer::WriteGroups(const std::function<bool(std::uint8_t* Group)>& Finish,
                               TLaterResultKeys* Later) {
  for (std::uint32_t I = 0; I < FCount; ++I) {
    std::uint8_t* Group = RecordOf(I);
    if (!Finish || Finish(Group)) AppendResultRow(FResult, Group, Later);
  }
  FIndex.clear();
  FSlots.clear();
  FChunks.clear();
  FCount = 0;
  FLast = 0;
  FGuessScore = 0;
}

}  // namespace vorlex
