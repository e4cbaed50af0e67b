// The logical positions of a range's first and last key: one descent per
// end, with the fix-up at the leaf level where the end key falls past the
// last key of the leaf the descent reaches (the start) or before its first
// (the end), so that the neighbouring leaf holds the answer.
#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

bool TCursorRanges::FindEndPass(TRangeEnd Which, std::int32_t& Position) {
  Position = 0;
  THeldPage Held(Tree);
  bool Changed = false;
  if (!Tree.GetRootPage(Held.Page, Changed)) return !Changed;  // no root: an empty index
  const bool Start = Which == TRangeEnd::Start;
  const TKeyRange& Range = Tree.Range();
  const char* Key = Start ? Range.StartKey.data() : Range.EndKey.data();
  const std::uint16_t Length = Tree.GetKeyLength();
  std::int32_t At = 1;
  std::int32_t Slot = 1;
  for (int Level = 1;; ++Level) {
    if (Start)
      Tree.BeginRangeScan(Held.Page, At, Key, Slot);
    else
      Tree.EndRangeScan(Held.Page, At, Key, Slot);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) Identity.RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    Tree.PutPage(Held.Page);
    if (Child < 1 || Child > Table()->GetPhysicalPagesUsed()) Identity.RaiseIndexCorrupt();
    if (!Tree.GetPage(Child, Held.Page)) return false;
  }
  const int Side = Tree.CompareKeys(Held.Page->GetKey(Slot), Key, Length);
  if ((Start && Side < 0) || (!Start && Side > 0)) {
    // The key reached lies outside: the edge key of the neighbouring leaf
    // is the only one that can be inside.
    const std::int32_t Step = Held.Page->GetLowerKeyCount(Slot);
    const bool Moved = Start ? Tree.GotoRightPage(Held.Page, Changed, Slot)
                             : Tree.GotoLeftPage(Held.Page, Changed, Slot);
    if (Changed) return false;
    if (!Moved) return true;
    const int Edge = Tree.CompareKeys(Held.Page->GetKey(Slot), Key, Length);
    if ((Start && Edge < 0) || (!Start && Edge > 0)) return true;
    At += Start ? Step : -Step;
  }
  Position = At;
  return true;
}

void TCursorRanges::UpdateRange() {
  TKeyRange& Range = Tree.Range();
  if (Tree.GetIsPhysicalNavigation() || !Range.Active || Tree.Filters().Active) {
    Range.Start = 1;
    Range.End = Table()->GetRecordCount();
    return;
  }
  if (Tree.CompareKeys(Range.StartKey.data(), Range.EndKey.data(), Tree.GetKeyLength()) > 0) {
    Range.Start = 0;
    Range.End = 0;
    return;
  }
  std::int32_t Start = 0;
  std::int32_t End = 0;
  // A pass that meets another process's change starts again from the root.
  while (!FindEndPass(TRangeEnd::Start, Start)) {
  }
  while (!FindEndPass(TRangeEnd::End, End)) {
  }
  // No key inside: both positions 0.
  if (Start == 0 || End < Start) Start = End = 0;
  Range.Start = Start;
  Range.End = End;
}

}  // namespace vorlex
