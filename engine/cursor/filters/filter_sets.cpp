// The sets a cursor navigates by: each active filter's set computed within
// its candidates, the range set, the combined set with the filtered record
// count, and the upkeep of one record's bits after a post.
#include <algorithm>
#include <vector>

#include "engine/cursor/filterkeys/filter_keys.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

TExpOperator TCursorFilters::PrepareFilterSet(TFilter& Filter, bool RangeReady) {
  TRecordsBitmap& Bits = Filter.Bitmap();
  Bits.SetNumOfBits(Table()->GetPhysicalRecordsUsed());
  TExpOperator Previous = eoNOTDEFINED;
  const bool HasRange = Tree.Range().Active;
  if (HasRange) {
    if (!RangeReady) UpdateRangeBitmap();
    Bits.Assign(RangeBits);
    Previous = eoAND;
  } else {
    Bits.SetBits();
  }
  if (Filter.GetOptimizeLevel() != olFull && Filter.GetUsesPriorFilters()) {
    bool First = !HasRange;
    for (const auto& Prior : List) {
      if (Prior.get() == &Filter) break;
      if (!Prior->GetActive()) continue;
      if (First)
        Bits.Assign(Prior->Bitmap());
      else
        Bits.AndBits(Prior->Bitmap());
      First = false;
    }
    Previous = eoAND;
  }
  return Previous;
}

void TCursorFilters::UpdateFilter(TFilter* Filter) {
  if (Filter == nullptr || !Filter->GetActive()) return;
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  Tree.Filters().Bitmap.SetNumOfBits(Used);
  if (Table()->GetRecordCount() == 0) {
    // Nothing passes; no set keeps the bits of records now gone.
    Filter->Bitmap().SetNumOfBits(Used);
    Filter->Bitmap().ClearBits();
    return;
  }
  UpdateOneFilter(*Filter, false);
}

void TCursorFilters::UpdateOneFilter(TFilter& Filter, bool RangeReady) {
  try {
    Filter.Update(PrepareFilterSet(Filter, RangeReady));
  } catch (...) {
    // A set left half computed holds unread records: it accepts none.
    Filter.Bitmap().ClearBits();
    throw;
  }
}

void TCursorFilters::UpdateAllFilters() {
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  Tree.Filters().Bitmap.SetNumOfBits(Used);
  UpdateRangeBitmap();
  const bool Empty = Table()->GetRecordCount() == 0;
  for (const auto& Filter : List) {
    if (!Filter->GetActive()) continue;
    if (Empty) {
      Filter->Bitmap().SetNumOfBits(Used);
      Filter->Bitmap().ClearBits();
      continue;
    }
    UpdateOneFilter(*Filter, true);
  }
}

void TCursorFilters::UpdateRangeBitmap() {
  if (!Tree.Range().Active) return;
  RangeBits.SetNumOfBits(Table()->GetPhysicalRecordsUsed());
  NavigateIndexedRecords(Tree.Range().StartKey.data(), Tree.Range().EndKey.data(), RangeBits);
}

void TCursorFilters::RebuildFilterBitmap() {
  TRecordFilter& Combined = Tree.Filters();
  if (!Combined.Active) return;
  TRecordsBitmap& Bits = Combined.Bitmap;
  Bits.SetNumOfBits(Table()->GetPhysicalRecordsUsed());
  if (Table()->GetRecordCount() == 0) {
    Bits.ClearBits();
    Combined.RecordCount = 0;
    return;
  }
  const bool HasRange = Tree.Range().Active;
  bool Filtered = false;
  if (HasRange) Bits.Assign(RangeBits);
  for (const auto& Filter : List) {
    if (!Filter->GetActive()) continue;
    if (Filtered || HasRange) {
      Bits.AndBits(Filter->Bitmap());
    } else {
      // Without a range the first set is copied rather than cut from all
      // (the sets hold zeros above their ends, so the length is all that
      // needs setting after the copy).
      Bits.Assign(Filter->Bitmap());
      Bits.SetNumOfBits(Table()->GetPhysicalRecordsUsed());
    }
    Filtered = true;
  }
  if (!Filtered && !HasRange) Bits.SetBits();
  // Physical order shows only the live records; a filter's set holds none
  // but live ones already. A table whose every used slot holds a counted
  // record has no deleted records to clear, and is not read.
  if (!Filtered && !HasRange && Table()->GetRecordCount() != Table()->GetPhysicalRecordsUsed())
    NavigateNonDeletedRecords(Bits);
  Combined.RecordCount = Bits.GetTotalBitsSet();
  if (HasRange) Combined.RecordCount = std::min(Combined.RecordCount, Table()->GetRecordCount());
}

void TCursorFilters::RefreshFilters() {
  if (CheckForActiveFilters()) {
    UpdateAllFilters();
    RebuildFilterBitmap();
  }
  // The filter keys follow the combined set (none without active filters).
  FilterKeys.RebuildFilterKeys();
}

// --- One record ---------------------------------------------------------------------

void TCursorFilters::SetCombinedBit(std::int32_t RecordNumber, bool Passes) {
  TRecordFilter& Combined = Tree.Filters();
  if (RecordNumber < 1) return;
  if (RecordNumber > Combined.Bitmap.GetNumOfBits()) Combined.Bitmap.SetNumOfBits(RecordNumber);
  if (Combined.Bitmap.IsBitSet(RecordNumber) == Passes) return;
  if (Passes) {
    Combined.Bitmap.SetBit(RecordNumber);
    ++Combined.RecordCount;
  } else {
    Combined.Bitmap.ClearBit(RecordNumber);
    --Combined.RecordCount;
  }
}

bool TCursorFilters::VerifyRecordInSet(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
  const bool Live = GetRecordStatus(RecordData) != RecordStatusDeleted;
  TKeyRange& Range = Tree.Range();
  bool InRange = true;
  if (Live && Range.Active && !Tree.GetIsPhysicalNavigation()) {
    std::vector<char> Key(MaxKeyBufferSize);
    Navigation.GetKeyValues(RecordData, Key.data());
    const std::uint16_t Length = Tree.GetKeyLength();
    InRange = Tree.CompareKeys(Key.data(), Range.StartKey.data(), Length) >= 0 &&
              Tree.CompareKeys(Key.data(), Range.EndKey.data(), Length) <= 0;
  }
  if (!Tree.Filters().Active) return Live && InRange;
  if (!Live) {
    DeleteRecordInBitmap(RecordNumber);
    return false;
  }
  if (Range.Active) {
    if (RecordNumber > RangeBits.GetNumOfBits()) RangeBits.SetNumOfBits(RecordNumber);
    if (InRange)
      RangeBits.SetBit(RecordNumber);
    else
      RangeBits.ClearBit(RecordNumber);
  }
  // Every active filter judges the record, so that each set is right also
  // when an earlier one rejects it.
  bool Passes = InRange;
  for (const auto& Filter : List)
    if (Filter->GetActive() && !Filter->VerifyRecord(RecordNumber, RecordData)) Passes = false;
  SetCombinedBit(RecordNumber, Passes);
  return Passes;
}

void TCursorFilters::UpdateRecordInBitmap(std::int32_t RecordNumber,
                                          const std::uint8_t* RecordData) {
  if (!Tree.Filters().Active) return;
  static_cast<void>(VerifyRecordInSet(RecordNumber, RecordData));
}

void TCursorFilters::DeleteRecordInBitmap(std::int32_t RecordNumber) {
  RangeBits.ClearBit(RecordNumber);
  for (const auto& Filter : List)
    if (Filter->GetActive()) Filter->DeleteRecord(RecordNumber);
  if (Tree.Filters().Active) SetCombinedBit(RecordNumber, false);
}

}  // namespace vorlex
