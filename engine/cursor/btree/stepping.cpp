// Steps from a key to the next or previous one of the index, across the
// links between the pages of the leaf level, with the range and filter tests
// that the cursor's state asks for. A step that finds no key (End) leaves
// the walk as it was; a change by another process (Restart) makes the
// caller start over from the root.
#include <algorithm>

#include "engine/cursor/btree/index_tree.h"
#include "engine/foundation/os/invariant.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The leaves a step that had to read its neighbour from the file reads on
// beyond it: a walk along the leaf level then takes the table read lock
// once for every few leaves rather than once for each.
constexpr int LeavesReadOnward = 4;

}  // namespace

TStepResult TIndexTree::GotoNeighbourPage(TNeighbour Side, TTreeWalk& Walk) {
  // The slot is only written: the walks along either level come here.
  VORLEX_ASSERT(Walk.Page != nullptr && Walk.Page->UseCount > 0,
                "a B-tree step to a neighbour starts from a held page");
  const std::int32_t Number =
      Side == TNeighbour::Right ? Walk.Page->GetRightNumber() : Walk.Page->GetLeftNumber();
  if (Number == 0) return TStepResult::End;
  const bool Cached = Table()->GetIndexFile()->FindBuffer(Number) != nullptr;
  TPage* Next = nullptr;
  if (!GetLinkedPage(Number, SiblingRole(Walk.Page), Next)) {
    // The change dropped the caches, the held page with them.
    Walk.Page = nullptr;
    return TStepResult::Restart;
  }
  PutPage(Walk.Page);
  Walk.Page = Next;
  Walk.Slot = Side == TNeighbour::Right ? 1 : Walk.Page->GetNumberOfKeys();
  if (!Cached && IsLeafPage(Walk.Page->GetPageType()) && !ReadOnwardLeaves(Side, Walk.Page)) {
    // As above: a change another process made dropped the caches.
    Walk.Page = nullptr;
    return TStepResult::Restart;
  }
  return TStepResult::Moved;
}

bool TIndexTree::ReadOnwardLeaves(TNeighbour Side, TPage* From) {
  // The read of From took the read lock for the rest of the cursor's
  // operation: the leaves after it are read under the same hold. Reading
  // stops at a leaf the cache holds already (the walk has been there, or
  // is about to meet reads it made before), at the end of the cursor's
  // range, and leaves the cache room for the pages a walk holds besides.
  TBufferedFile& File = *Table()->GetIndexFile();
  const int Limit = std::min(LeavesReadOnward, File.CacheCapacity() / 4);
  const bool Right = Side == TNeighbour::Right;
  TPage* Last = From;
  TPage* Held = nullptr;
  for (int Read = 0; Read < Limit; ++Read) {
    // An empty leaf has no key to judge the range by.
    if (Last->GetNumberOfKeys() < 1) break;
    if (KeyRange.Active &&
        (Right ? CompareKeys(Last->GetKey(Last->GetNumberOfKeys()), KeyRange.EndKey.data(),
                             KeyLength) > 0
               : CompareKeys(Last->GetKey(1), KeyRange.StartKey.data(), KeyLength) < 0))
      break;
    const std::int32_t Number = Right ? Last->GetRightNumber() : Last->GetLeftNumber();
    if (Number < 1 || Number > Table()->GetPhysicalPagesUsed() ||
        File.FindBuffer(Number) != nullptr)
      break;
    // A change dropped the caches, the held pages with them.
    TPage* Next = GetPage(Number);
    if (Next == nullptr) return false;
    // A page that does not serve is left for the step that reaches it to
    // report.
    if (!PageServes(Next, TPageRole::LeafSibling)) {
      PutPage(Next);
      break;
    }
    if (Held != nullptr) PutPage(Held);
    Held = Next;
    Last = Next;
  }
  if (Held != nullptr) PutPage(Held);
  return true;
}

TStepResult TIndexTree::GotoRightPage(TTreeWalk& Walk) {
  return GotoNeighbourPage(TNeighbour::Right, Walk);
}

TStepResult TIndexTree::GotoLeftPage(TTreeWalk& Walk) {
  return GotoNeighbourPage(TNeighbour::Left, Walk);
}

TStepResult TIndexTree::ScanForward(TTreeWalk& Walk) {
  CheckWalkState(Walk);
  TStepResult Result = TStepResult::Stayed;
  if (Walk.Slot < Walk.Page->GetNumberOfKeys()) {
    ++Walk.Slot;
  } else {
    Result = GotoRightPage(Walk);
    if (Result != TStepResult::Moved) return Result;
  }
  ++Walk.Position;
  return Result;
}

TStepResult TIndexTree::ScanBackward(TTreeWalk& Walk) {
  CheckWalkState(Walk);
  TStepResult Result = TStepResult::Stayed;
  if (Walk.Slot > 1) {
    --Walk.Slot;
  } else {
    Result = GotoLeftPage(Walk);
    if (Result != TStepResult::Moved) return Result;
  }
  --Walk.Position;
  return Result;
}

bool TIndexTree::InFilter(TPage* Page, std::int32_t Slot) {
  return Filter.Bitmap.IsBitSet(Page->GetRecordNumber(Slot));
}

TIndexTree::TPageWalk TIndexTree::WalkPage(TDirection Direction, TStepGuards Guards, TPage* Page,
                                           std::int32_t& Slot) {
  const bool Forward = Direction == TDirection::Forward;
  const std::int32_t Count = Page->GetNumberOfKeys();
  const std::int32_t Step = Forward ? 1 : -1;
  if (Count < 1) return TPageWalk::PageEnd;
  // The first and the last slot are checked to lie inside the page's bytes,
  // and with them every slot between: the walk reads the slots in place.
  const char* Slots = Page->GetKey(1);
  Page->GetKey(Count);
  const auto Stride = static_cast<std::ptrdiff_t>(Page->GetSlotSize());
  const auto RecordOffset = static_cast<std::size_t>(SlotRecordOffset(Page->Format.KeySize));
  for (std::int32_t At = Slot + Step; At >= 1 && At <= Count; At += Step) {
    const char* Bytes = Slots + (At - 1) * Stride;
    if (Guards.InRange && (Forward ? CompareKeys(Bytes, KeyRange.EndKey.data(), KeyLength) > 0
                                   : CompareKeys(Bytes, KeyRange.StartKey.data(), KeyLength) < 0)) {
      Slot = At;
      return TPageWalk::OutOfRange;
    }
    if (!Guards.Filtered || Filter.Bitmap.IsBitSet(GetImageInt32(
                                reinterpret_cast<const std::uint8_t*>(Bytes), RecordOffset))) {
      Slot = At;
      return TPageWalk::Found;
    }
  }
  return TPageWalk::PageEnd;
}

TStepResult TIndexTree::GuardedStep(TDirection Direction, TStepGuards Guards, TTreeWalk& Walk) {
  CheckWalkState(Walk);
  const bool Forward = Direction == TDirection::Forward;
  const TTreeWalk Start = Walk;
  const std::int32_t StartPage = Walk.Page->Number;
  bool Left = false;
  for (;;) {
    // The keys left on the page are judged in place, so that a filter that
    // rejects most keys costs a bit test per key, not a step.
    const std::int32_t From = Walk.Slot;
    const TPageWalk Found = WalkPage(Direction, Guards, Walk.Page, Walk.Slot);
    if (Found == TPageWalk::Found) {
      Walk.Position += Walk.Slot - From;
      return Left ? TStepResult::Moved : TStepResult::Stayed;
    }
    if (Found == TPageWalk::OutOfRange) break;
    // Past the page's last (first) key: on to the neighbour, whose first
    // (last) key is one key on.
    Walk.Position += Forward ? Walk.Page->GetNumberOfKeys() - From : 1 - From;
    const TStepResult Next =
        GotoNeighbourPage(Forward ? TNeighbour::Right : TNeighbour::Left, Walk);
    if (Next == TStepResult::Restart) return Next;
    if (Next == TStepResult::End) break;
    Left = true;
    // Just before the neighbour's first (after its last) key: the position
    // of the key just left.
    Walk.Slot = Forward ? 0 : Walk.Page->GetNumberOfKeys() + 1;
  }
  // Back to the start.
  if (Walk.Page->Number != StartPage) {
    TPage* Page = GetPage(StartPage);
    if (Page == nullptr) {
      // The change dropped the caches, the held page with them.
      Walk.Page = nullptr;
      return TStepResult::Restart;
    }
    PutPage(Walk.Page);
    Walk.Page = Page;
  }
  Walk.Slot = Start.Slot;
  Walk.Position = Start.Position;
  return TStepResult::End;
}

TStepResult TIndexTree::RangeScanForward(TTreeWalk& Walk) {
  return GuardedStep(TDirection::Forward, {.InRange = true}, Walk);
}

TStepResult TIndexTree::RangeScanBackward(TTreeWalk& Walk) {
  return GuardedStep(TDirection::Backward, {.InRange = true}, Walk);
}

TStepResult TIndexTree::FilterScanForward(TTreeWalk& Walk) {
  return GuardedStep(TDirection::Forward, {.Filtered = true}, Walk);
}

TStepResult TIndexTree::FilterScanBackward(TTreeWalk& Walk) {
  return GuardedStep(TDirection::Backward, {.Filtered = true}, Walk);
}

TStepResult TIndexTree::FilterRangeScanForward(TTreeWalk& Walk) {
  return GuardedStep(TDirection::Forward, {.InRange = true, .Filtered = true}, Walk);
}

TStepResult TIndexTree::FilterRangeScanBackward(TTreeWalk& Walk) {
  return GuardedStep(TDirection::Backward, {.InRange = true, .Filtered = true}, Walk);
}

TStepResult TIndexTree::StepForward(TTreeWalk& Walk) {
  if (KeyRange.Active || Filter.Active)
    return GuardedStep(TDirection::Forward, {.InRange = KeyRange.Active, .Filtered = Filter.Active},
                       Walk);
  return ScanForward(Walk);
}

TStepResult TIndexTree::StepBackward(TTreeWalk& Walk) {
  if (KeyRange.Active || Filter.Active)
    return GuardedStep(TDirection::Backward,
                       {.InRange = KeyRange.Active, .Filtered = Filter.Active}, Walk);
  return ScanBackward(Walk);
}

TStepResult TIndexTree::CheckWithinRangeBounds(TTreeWalk& Walk) {
  CheckWalkState(Walk);
  TPage*& Page = Walk.Page;
  std::int32_t& Slot = Walk.Slot;
  const char* Start = KeyRange.StartKey.data();
  const char* End = KeyRange.EndKey.data();
  if (CompareKeys(Page->GetKey(Slot), Start, KeyLength) < 0) {
    // Below the start: the first key of the right page may open the range.
    if (Page->GetRightNumber() == 0) return TStepResult::End;
    TPage* Right = nullptr;
    if (!GetLinkedPage(Page->GetRightNumber(), SiblingRole(Page), Right)) {
      // The change dropped the caches, the held page with them.
      Page = nullptr;
      return TStepResult::Restart;
    }
    if (CompareKeys(Right->GetKey(1), Start, KeyLength) < 0) {
      PutPage(Right);
      return TStepResult::End;
    }
    Walk.Position += Page->GetLowerKeyCount(Slot);
    PutPage(Page);
    Page = Right;
    Slot = 1;
    return CompareKeys(Page->GetKey(Slot), End, KeyLength) <= 0 ? TStepResult::Moved
                                                                : TStepResult::End;
  }
  if (CompareKeys(Page->GetKey(Slot), End, KeyLength) <= 0) return TStepResult::Stayed;
  // Above the end: the last key of the left page may still lie inside.
  if (Page->GetLeftNumber() == 0) return TStepResult::End;
  TPage* Left = nullptr;
  if (!GetLinkedPage(Page->GetLeftNumber(), SiblingRole(Page), Left)) {
    // The change dropped the caches, the held page with them.
    Page = nullptr;
    return TStepResult::Restart;
  }
  if (CompareKeys(Left->GetKey(Left->GetNumberOfKeys()), End, KeyLength) > 0) {
    PutPage(Left);
    return TStepResult::End;
  }
  Walk.Position -= 1;
  PutPage(Page);
  Page = Left;
  Slot = Page->GetNumberOfKeys();
  return CompareKeys(Page->GetKey(Slot), Start, KeyLength) >= 0 ? TStepResult::Moved
                                                                : TStepResult::End;
}

}  // namespace vorlex
