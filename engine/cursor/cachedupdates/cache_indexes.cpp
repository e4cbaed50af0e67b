// The index rule of tables made from another table's definitions.
#include "engine/cursor/cachedupdates/cache_indexes.h"

#include <optional>

namespace vorlex {

// Works out the index slots of a table built from another table's fields. MapSourceIndexes walks
// the source definitions in slot order, lets Renumbered translate the key fields of each, and asks
// IndexCanBecomePrimary while the primary slot is still free.
bool IndexCanBecomePrimary(const TIndexDefinition& Definition, bool IsSourcePrimary) {
  return IsSourcePrimary || Definition.Unique != 0;
}

namespace {

// The definition with its key fields renumbered; none when a key field is
// not taken over.
std::optional<TIndexDefinition> Renumbered(const TIndexDefinition& Definition,
                                           const std::vector<std::uint16_t>& NewPosition) {
  TIndexDefinition Result = Definition;
  for (int i = 0; i < Definition.FieldCount && i < MaxIndexFields; ++i) {
    const std::int16_t Number = Definition.FieldNumbers[static_cast<std::size_t>(i)];
    // Kept as they are: the range test below would otherwise drop an index for a key number that
    // is no field position.
    if (Number == RecordIDKeyField || Number == RecordHashKeyField) continue;
    if (Number < 1 || static_cast<std::size_t>(Number) > NewPosition.size()) return std::nullopt;
    // With NewPosition {1, 0, 2} key field 3 becomes 2, while an index on field 2 is dropped
    // whole.
    const std::uint16_t New = NewPosition[static_cast<std::size_t>(Number - 1)];
    if (New == 0) return std::nullopt;
    Result.FieldNumbers[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(New);
  }
  return Result;
}

}  // namespace

std::uint8_t MapSourceIndexes(const std::vector<const TIndexDefinition*>& Source,
                              const std::vector<std::uint16_t>& NewPosition,
                              const TIndexDefinition* FullText,
                              std::array<TIndexDefinition, IndexSlotCount>& Slots) {
  Slots.fill(TIndexDefinition{});
  bool HasPrimary = false;
  std::uint8_t Secondary = 0;
  for (std::size_t i = 0; i < Source.size(); ++i) {
    if (Source[i] == nullptr) continue;
    std::optional<TIndexDefinition> Mapped = Renumbered(*Source[i], NewPosition);
    if (!Mapped) continue;
    const bool SourcePrimary = i == PrimaryIndexSlot;
    // The source's primary index comes first, so it wins if its fields survive; otherwise the
    // first unique secondary index moves up.
    if (!HasPrimary && IndexCanBecomePrimary(*Mapped, SourcePrimary)) {
      // A primary index has no name of its own.
      if (!SourcePrimary) Mapped->Name.clear();
      Slots[PrimaryIndexSlot] = *Mapped;
      HasPrimary = true;
    } else if (!SourcePrimary && Secondary < MaxSecondaryIndexes) {
      // Counting up first keeps slot 0 free for the primary index. Indexes left out leave no gap,
      // so a slot number may differ from the source's.
      Slots[++Secondary] = *Mapped;
    }
  }
  if (!HasPrimary) Slots[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  Slots[FullTextIndexSlot] = FullText != nullptr ? *FullText : MakeFullTextIndex();
  return Secondary;
}

}  // namespace vorlex
