// The choice of the index that serves a condition on one column, and the
// scope that gives the cursor its own index back afterwards.
#include <algorithm>

#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

const TExpToken* ComparedColumn(const TExpToken* Node) {
  return Node != nullptr && Node->TokenType == etFIELD && Node->FieldNumber != 0 ? Node : nullptr;
}

bool TFilterOptimizer::ChangeToIndexForFields(std::uint16_t FieldNumber, bool CaseInsensitive,
                                              bool AnyCase) {
  TDataTable& Held = *Table();
  const TFieldDefinition* Field =
      Held.GetFieldDefinitionByPos(static_cast<std::int16_t>(FieldNumber));
  if (Field == nullptr) return false;
  const bool IsString = Field->DataType == VORLEX_TYPE_ZSTRING;
  int Best = -1;
  std::uint16_t BestLength = 0;
  const int Last = std::min<int>(Held.GetIndexCount(), MaxSecondaryIndexes);
  for (int Slot = PrimaryIndexSlot; Slot <= Last; ++Slot) {
    const TIndexDefinition* Definition = Held.GetIndexDefinition(Slot);
    if (Definition == nullptr || Definition->FieldCount == 0 || Definition->KeySize == 0 ||
        Definition->FieldNumbers[0] != static_cast<std::int16_t>(FieldNumber))
      continue;
    // A string index keeps keys in one case rule; its order answers only
    // comparisons made under that rule.
    if (IsString && !AnyCase && (Definition->CaseInsensitive != 0) != CaseInsensitive) continue;
    if (Best < 0 || Definition->KeySize < BestLength) {
      Best = Slot;
      BestLength = Definition->KeySize;
    }
  }
  if (Best < 0) return false;
  Tree.InternalSetIndexPos(static_cast<std::uint8_t>(Best));
  return true;
}

TDataTable* TFilterOptimizer::Table() const {
  return Identity.GetTable();
}

TIndexKeeper::TIndexKeeper(const TCursorIdentity& AIdentity, TIndexTree& ATree,
                           TCursorNavigation& ANavigation)
    : Identity(AIdentity), Tree(ATree), Navigation(ANavigation), Former(ATree.GetIndexPos()) {}

TIndexKeeper::~TIndexKeeper() {
  if (Tree.GetIndexPos() == Former) return;
  try {
    Tree.InternalSetIndexPos(Former);
    // The cursor stands on its current record again (the switch left the
    // place on the index empty).
    if (!Tree.GetIsPhysicalNavigation()) Navigation.VerifyRecordPosition();
  } catch (...) {
    // The scope's own failure is the one to report; the next move finds
    // the record again.
  }
  try {
    Identity.GetTable()->ReadUnlockTable();
  } catch (...) {
  }
}

}  // namespace vorlex
