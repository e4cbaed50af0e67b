// The cursor's construction, the key information of its current index, the
// names its errors carry and the seams to pieces still to come.
#include "engine/cursor/core/data_cursor.h"

#include <limits>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Sets up the state a cursor needs to walk one index of its table and answers questions that
// depend on it. SetIndexPos copies the chosen index's key layout into the cursor and clears range
// and position; the count and range functions then read that shared state. A null Directory marks
// a bare cursor, which borrows its table and takes its names from it.
TDataCursor::TDataCursor(TDataTable* ATable) : Table(ATable) {}

TDataCursor::~TDataCursor() {
  // A bare cursor gives back only its own page; the table stays with its owner.
  if (Directory == nullptr) {
    if (IndexPage != nullptr) Table->FreePage(IndexPage);
    return;
  }
  // An exception leaving a destructor would end the program, and would also skip the removal from
  // Directory below.
  try {
    CloseCursor(true);
  } catch (...) {
    // Destruction goes on: the table gives back what it can.
  }
  Directory->RemoveDataCursor(this);
}

// IndexPos changes first, so a raise below leaves the new position with incomplete key
// information.
void TDataCursor::SetIndexPos(std::uint8_t Position) {
  IndexPos = Position;
  KeyFields.clear();
  KeyLength = 0;
  KeyFieldCount = 0;
  UniqueIndex = false;
  NoKeyStatistics = false;
  IndexName.clear();
  LocaleID = Table->GetLocaleID();
  // A position at or past IndexSlotCount has no definition: key length and field count stay 0.
  if (Position < IndexSlotCount) {
    const TIndexDefinition* Definition = Table->GetIndexDefinition(Position);
    if (Definition == nullptr) RaiseIndexCorrupt();
    KeyLength = Definition->KeySize;
    UniqueIndex = Definition->Unique != 0;
    NoKeyStatistics = Definition->NoKeyStatistics != 0;
    IndexName = Definition->Name;
    for (int i = 0; i < Definition->FieldCount && i < MaxIndexFields; ++i) {
      const std::int16_t Number = Definition->FieldNumbers[static_cast<std::size_t>(i)];
      // The first 0 ends the list: numbers 3, 1, 0 give two key fields.
      if (Number == 0) break;
      const TFieldDefinition* Field = Table->GetFieldDefinitionByPos(Number);
      if (Field == nullptr) RaiseIndexCorrupt();
      TKeyFieldInfo Info;
      Info.DataType = Field->DataType;
      Info.IndexedSize = GetIndexedSize(Field);
      Info.Descending = Definition->DescendingFields[static_cast<std::size_t>(i)] != 0;
      KeyFields.push_back(Info);
    }
    KeyFieldCount = static_cast<std::uint8_t>(KeyFields.size());
  }
  // Range bounds belong to the previous index's order, so they are dropped.
  RangeActive = false;
  RangeStart = 1;
  RangeEnd = 0;
  FilterKeyIndex = 0;
  // Made once, then reused by later index changes.
  if (IndexPage == nullptr) IndexPage = CreatePage();
  ResetIndexPosition();
}

bool TDataCursor::IsUniqueIndex(std::uint8_t Slot) {
  const TIndexDefinition* Definition = Table->GetIndexDefinition(Slot);
  return Definition != nullptr && Definition->Unique != 0;
}

std::string TDataCursor::GetProperTableName() const {
  if (Directory == nullptr) return Table->GetProperTableName();
  return ErrorTableName.empty() ? TableName : ErrorTableName;
}

std::string TDataCursor::GetProperDataDirectoryName() const {
  if (Directory != nullptr) return Directory->GetProperDataDirectoryName();
  return Table->GetProperDataDirectoryName();
}

void TDataCursor::RaiseIndexCorrupt() {
  RaiseEngineError(VORLEX_INDEXCORRUPT, {.DatabaseName = GetProperDataDirectoryName(),
                                         .TableName = GetProperTableName()});
}

void TDataCursor::CheckPageHasKeys(TPage* Page) {
  if (Page == nullptr || Page->GetNumberOfKeys() == 0) RaiseIndexCorrupt();
}

std::int32_t TDataCursor::GetRecordCount() {
  if (FiltersActive) return FilteredRecordCount;
  return Table->GetRecordCount();
}

std::int32_t TDataCursor::EffectiveRangeEnd() const {
  // Without a range the end is open: the tree's own key count bounds it.
  return RangeActive ? RangeEnd : std::numeric_limits<std::int32_t>::max();
}

// Counts from 1 within the range: with a start of 5, position 7 gives 3.
std::int32_t TDataCursor::RelativePosition(std::int32_t Position) const {
  return Position - EffectiveRangeStart() + 1;
}

}  // namespace vorlex
