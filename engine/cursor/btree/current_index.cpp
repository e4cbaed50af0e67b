// The tree's current index: its key information taken from the table's
// definition, the record count the tree's positioning works within, and the
// range bounds relative to which logical positions are counted.
#include <algorithm>
#include <limits>

#include "engine/cursor/btree/index_tree.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

TIndexTree::~TIndexTree() {
  if (IndexPage != nullptr && Table() != nullptr) Table()->FreePage(IndexPage);
}

void TIndexTree::SwitchIndexPos(std::uint8_t Position) {
  IndexPos = Position;
  InternalUpdateKeyInformation();
  // Physical order sees the table through the filter bitmap, which marks
  // the records it may visit.
  Filter.Active = Position == PhysicalOrderPosition || Filter.FiltersActive;
  // The page copy takes the new index's format; the position itself (crack
  // flags, physical position) is left for the caller to find again.
  if (IndexPage == nullptr) IndexPage = CreatePage();
  IndexPage->Initialize(IndexPos);
  IndexPage->Number = 0;
  IndexPageSlot = 0;
  LogicalPosition = 0;
  Filter.KeyIndex = 0;
}

void TIndexTree::InternalUpdateKeyInformation() {
  KeyFields.clear();
  KeyCompare = TKeyCompare::ByField;
  KeyLength = 0;
  KeyFieldCount = 0;
  UniqueIndex = false;
  CaseInsensitive = false;
  Compression = CompressNone;
  NoKeyStatistics = false;
  IndexName.clear();
  PageFormat = {};
  LocaleID = Table()->GetLocaleID();
  if (IndexPos >= IndexSlotCount) return;
  const TIndexDefinition* Definition = Table()->GetIndexDefinition(IndexPos);
  if (Definition == nullptr) RaiseIndexCorrupt();
  KeyLength = Definition->KeySize;
  if (KeyLength > MaxKeyBufferSize) RaiseIndexCorrupt();
  UniqueIndex = Definition->Unique != 0;
  CaseInsensitive = Definition->CaseInsensitive != 0;
  Compression = Definition->Compression;
  NoKeyStatistics = Definition->NoKeyStatistics != 0;
  IndexName = Definition->Name;
  PageFormat.KeySize = Definition->KeySize;
  PageFormat.Unique = Definition->Unique != 0;
  PageFormat.NoKeyStatistics = Definition->NoKeyStatistics != 0;
  PageFormat.Compression = Definition->Compression;
  for (int i = 0; i < Definition->FieldCount && i < MaxIndexFields; ++i) {
    const std::int16_t Number = Definition->FieldNumbers[static_cast<std::size_t>(i)];
    if (Number == 0) break;
    // A table being rebuilt names its key fields by field number until its
    // fields are renumbered to their positions.
    const bool ByNumber = Identity.Flags().FieldNumberMapping && Number > 0;
    const TFieldDefinition* Field =
        ByNumber ? Table()->GetFieldDefinitionByNumber(static_cast<std::uint16_t>(Number))
                 : Table()->GetFieldDefinitionByPos(Number);
    if (Field == nullptr) RaiseIndexCorrupt();
    TKeyFieldInfo Info;
    Info.FieldPosition = ByNumber ? static_cast<std::int16_t>(Field->Position) : Number;
    Info.DataType = Field->DataType;
    Info.PhysicalSize = Field->PhysicalSize;
    Info.Offset = Field->Offset;
    Info.IndexedSize = GetIndexedSize(Field);
    Info.Descending = Definition->DescendingFields[static_cast<std::size_t>(i)] != 0;
    KeyFields.push_back(Info);
  }
  KeyFieldCount = static_cast<std::uint8_t>(KeyFields.size());
  KeyCompare = KeyCompareFor(KeyFields);
}

void TIndexTree::ReloadIndex() {
  InternalUpdateKeyInformation();
  KeyRange.Active = false;
  ResetIndexPosition();
}

void TIndexTree::BeginOpen(std::int32_t RecordCount) {
  Road.Levels = 0;
  if (IndexPage == nullptr) IndexPage = CreatePage();
  IndexPageSlot = 1;
  LogicalPosition = 1;
  KeyRange.Start = 1;
  KeyRange.End = RecordCount;
  std::fill(KeyRange.StartKey.begin(), KeyRange.StartKey.end(), 0);
  std::fill(KeyRange.EndKey.begin(), KeyRange.EndKey.end(), 0);
  KeyRange.Active = false;
  Filter.Active = false;
  Filter.RecordCount = 0;
  AtBOF = false;
  AtEOF = false;
}

void TIndexTree::EndOpen() {
  Road.Levels = 0;
  Filter.Active = false;
  Filter.RecordCount = 0;
  KeyRange.Active = false;
  std::fill(KeyRange.StartKey.begin(), KeyRange.StartKey.end(), 0);
  std::fill(KeyRange.EndKey.begin(), KeyRange.EndKey.end(), 0);
  if (IndexPage != nullptr) {
    Table()->FreePage(IndexPage);
    IndexPage = nullptr;
  }
  LogicalPosition = 0;
  PhysicalPosition = 0;
  IndexPageSlot = 0;
  KeyRange.Start = 0;
  KeyRange.End = 0;
  AtBOF = false;
  AtEOF = false;
  LocaleID = 0;
}

bool TIndexTree::IsUniqueIndex(std::uint8_t Slot) {
  const TIndexDefinition* Definition = Table()->GetIndexDefinition(Slot);
  return Definition != nullptr && Definition->Unique != 0;
}

void TIndexTree::CheckPageHasKeys(TPage* Page) {
  if (Page == nullptr || !PageFitsIndex(Page)) RaiseIndexCorrupt();
}

std::int32_t TIndexTree::GetRecordCount() {
  if (Filter.Active) return Filter.RecordCount;
  return Table()->GetRecordCount();
}

std::int32_t TIndexTree::EffectiveRangeEnd() const {
  // Without a range the end is open: the tree's own key count bounds it.
  return KeyRange.Active ? KeyRange.End : std::numeric_limits<std::int32_t>::max();
}

std::int32_t TIndexTree::RelativePosition(std::int32_t Position) const {
  return Position - EffectiveRangeStart() + 1;
}

}  // namespace vorlex
