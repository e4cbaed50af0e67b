// The logical positions of a range's first and last key: one descent per
// end, with the fix-up at the leaf level where the end key falls past the
// last key of the leaf the descent reaches (the start) or before its first
// (the end), so that the neighbouring leaf holds the answer. An index
// without key counts in its branches has no logical positions: there the
// keys of the range are counted along the leaf level instead.
#include <utility>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

bool TCursorRanges::DescendToLeaf(TRangeEnd Which, const char* Key, TTreeWalk& Walk) {
  Walk.Position = 1;
  Walk.Slot = 1;
  for (int Level = 1;; ++Level) {
    if (Which == TRangeEnd::Start)
      Tree.FirstRangeScan(Walk, Key);
    else
      Tree.LastRangeScan(Walk, Key);
    if (IsLeafPage(Walk.Page->GetPageType())) return true;
    if (Level >= MaxIndexLevels) Identity.RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Walk.Page->GetRecordNumber(Walk.Slot);
    Tree.PutPage(std::exchange(Walk.Page, nullptr));
    if (Child < 1 || Child > Table()->GetPhysicalPagesUsed()) Identity.RaiseIndexCorrupt();
    Walk.Page = Tree.GetPage(Child);
    if (Walk.Page == nullptr) return false;
  }
}

bool TCursorRanges::FindEndPass(TRangeEnd Which, const char* Key, std::int32_t& Position) {
  Position = 0;
  THeldPage Held(Tree);
  const TIndexTree::TRootFetch Root = Tree.GetRootPage();
  Held.Page = Root.Page;
  if (Held.Page == nullptr) return !Root.Changed;  // no root: an empty index
  if (!DescendToLeaf(Which, Key, Held)) return false;
  const bool Start = Which == TRangeEnd::Start;
  const std::uint16_t Length = Tree.GetKeyLength();
  const int Side = Tree.CompareKeys(Held.Page->GetKey(Held.Slot), Key, Length);
  if ((Start && Side < 0) || (!Start && Side > 0)) {
    // The key reached lies outside: the edge key of the neighbouring leaf
    // is the only one that can be inside.
    const std::int32_t Step = Held.Page->GetLowerKeyCount(Held.Slot);
    const TStepResult Moved = Start ? Tree.GotoRightPage(Held) : Tree.GotoLeftPage(Held);
    if (Moved == TStepResult::Restart) return false;
    if (Moved == TStepResult::End) return true;
    const int Edge = Tree.CompareKeys(Held.Page->GetKey(Held.Slot), Key, Length);
    if ((Start && Edge < 0) || (!Start && Edge > 0)) return true;
    Held.Position += Start ? Step : -Step;
  }
  Position = Held.Position;
  return true;
}

bool TCursorRanges::CountKeysPass(const char* Start, const char* End, std::int32_t& Count) {
  Count = 0;
  THeldPage Held(Tree);
  const TIndexTree::TRootFetch Root = Tree.GetRootPage();
  Held.Page = Root.Page;
  if (Held.Page == nullptr) return !Root.Changed;
  if (!DescendToLeaf(TRangeEnd::Start, Start, Held)) return false;
  const std::uint16_t Length = Tree.GetKeyLength();
  for (;;) {
    if (Held.Slot > Held.Page->GetNumberOfKeys()) {
      const TStepResult Next = Tree.GotoRightPage(Held);
      if (Next != TStepResult::Moved) return Next == TStepResult::End;
      continue;
    }
    const char* Key = Held.Page->GetKey(Held.Slot);
    if (Tree.CompareKeys(Key, End, Length) > 0) return true;
    if (Tree.CompareKeys(Key, Start, Length) >= 0) ++Count;
    ++Held.Slot;
  }
}

void TCursorRanges::UpdateRange() {
  TKeyRange& Range = Tree.Range();
  if (Tree.GetIsPhysicalNavigation() || !Range.Active || Tree.Filters().Active) {
    Range.Start = 1;
    Range.End = Table()->GetRecordCount();
    return;
  }
  std::int32_t Start = 0;
  std::int32_t End = 0;
  FindKeyPositions(Range.StartKey.data(), Range.EndKey.data(), Start, End);
  Range.Start = Start;
  Range.End = End;
}

void TCursorRanges::FindKeyPositions(const char* Low, const char* High, std::int32_t& Start,
                                     std::int32_t& End) {
  Start = 0;
  End = 0;
  if (Tree.CompareKeys(Low, High, Tree.GetKeyLength()) > 0) return;
  // A pass that meets another process's change starts again from the root.
  if (Tree.GetNoKeyStatistics()) {
    std::int32_t Count = 0;
    while (!CountKeysPass(Low, High, Count)) {
    }
    Start = Count > 0 ? 1 : 0;
    End = Count;
  } else {
    while (!FindEndPass(TRangeEnd::Start, Low, Start)) {
    }
    while (!FindEndPass(TRangeEnd::End, High, End)) {
    }
  }
  // No key inside: both positions 0.
  if (Start == 0 || End < Start) Start = End = 0;
}

std::int32_t TCursorRanges::CountKeysBetween(const char* Low, const char* High) {
  std::int32_t Start = 0;
  std::int32_t End = 0;
  FindKeyPositions(Low, High, Start, End);
  return Start == 0 ? 0 : End - Start + 1;
}

}  // namespace vorlex
