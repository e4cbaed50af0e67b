/*
 * Turns field numbers back into positions in two passes over an open table. The index pass must
 * come first, because it finds key fields by the FieldNo values that the field pass then
 * overwrites.
 */
#include "engine/cursor/structure/field_renumbering.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace vorlex {

void ResetIndexFieldNumbers(TIndexDefinition& Definition, TConstFieldList StoredFields) {
  std::unordered_map<std::uint16_t, std::int16_t> Positions;
  // emplace keeps an existing entry, so the first of two fields sharing a FieldNo wins. Stored
  // numbers 3, 7, 5 map to positions 1, 2, 3, and a key list 7, 3 becomes 2, 1.
  for (std::size_t i = 0; i < StoredFields.size(); ++i)
    Positions.emplace(StoredFields[i]->FieldNo, static_cast<std::int16_t>(i + 1));
  for (std::int16_t& Number : Definition.FieldNumbers) {
    if (Number == 0 || Number == RecordIDKeyField || Number == RecordHashKeyField) continue;
    const auto Found = Positions.find(static_cast<std::uint16_t>(Number));
    if (Found != Positions.end()) Number = Found->second;
  }
}

void ResetFieldNumbers(TStoredDefinitions& Table) {
  const std::uint16_t FieldCount = Table.GetFieldCount();
  std::vector<const TFieldDefinition*> Stored;
  Stored.reserve(FieldCount);
  for (std::uint16_t Position = 1; Position <= FieldCount; ++Position)
    Stored.push_back(Table.GetFieldByPos(Position));

  // A table holds at most 30 secondary indexes; slot 31 comes once, last.
  const int LastSecondary = std::min<int>(Table.GetSecondaryIndexCount(), MaxSecondaryIndexes);
  std::vector<std::uint8_t> Slots;
  for (int Slot = PrimaryIndexSlot; Slot <= LastSecondary; ++Slot)
    Slots.push_back(static_cast<std::uint8_t>(Slot));
  Slots.push_back(FullTextIndexSlot);
  for (const std::uint8_t Slot : Slots) {
    // Edited as a copy, since GetIndex gives read-only access; the result takes effect only
    // through UpdateIndex.
    TIndexDefinition Definition = *Table.GetIndex(Slot);
    ResetIndexFieldNumbers(Definition, Stored);
    Table.UpdateIndex(Slot, Definition);
  }

  for (std::uint16_t Position = 1; Position <= FieldCount; ++Position) {
    TFieldDefinition Definition = *Table.GetFieldByPos(Position);
    Definition.FieldNo = Position;
    Table.UpdateFieldByPos(Position, Definition);
  }
}

}  // namespace vorlex
