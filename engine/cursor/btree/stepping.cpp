// Steps from a key to the next or previous one of the index, across the
// links between the pages of the leaf level, with the range and filter tests
// that the cursor's state asks for. A step that fails without a change leaves
// the page, slot and position as they were; a change by another process
// (Changed) makes the caller start over from the root.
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

// What every step stands on: a leaf of the index held in the cache, and a
// slot on it or just before its first or after its last key. Pages reach a
// step only through the checks of a descent or of a link, so a page that
// breaks this is the engine's fault, not the file's. Taken by reference:
// where the checks are compiled out, nothing is read for them.
inline void CheckStepState(TPage* const& Page, const std::int32_t& Slot) {
  VORLEX_ASSERT(Page != nullptr, "a B-tree step starts from a held page");
  VORLEX_ASSERT(Page->UseCount > 0, "a B-tree step's page is held in the cache");
  VORLEX_ASSERT(IsLeafPage(Page->GetPageType()), "a B-tree step moves along the leaf level");
  VORLEX_ASSERT(Slot >= 0 && Slot <= Page->GetNumberOfKeys() + 1,
                "a B-tree step's slot lies on its page");
}

}  // namespace

bool TIndexTree::GotoNeighbourPage(TNeighbour Side, TPage*& Page, bool& Changed,
                                   std::int32_t& Slot) {
  // Slot is only written: the walks along either level come here.
  VORLEX_ASSERT(Page != nullptr && Page->UseCount > 0,
                "a B-tree step to a neighbour starts from a held page");
  Changed = false;
  const std::int32_t Number =
      Side == TNeighbour::Right ? Page->GetRightNumber() : Page->GetLeftNumber();
  if (Number == 0) return false;
  const bool Cached = Table()->IndexFile->FindBuffer(Number) != nullptr;
  TPage* Next = nullptr;
  if (!GetLinkedPage(Number, SiblingRole(Page), Next)) {
    // The change dropped the caches, the held page with them.
    Page = nullptr;
    Changed = true;
    return false;
  }
  PutPage(Page);
  Page = Next;
  Slot = Side == TNeighbour::Right ? 1 : Page->GetNumberOfKeys();
  if (!Cached && IsLeafPage(Page->GetPageType()) && !ReadOnwardLeaves(Side, Page)) {
    // As above: a change another process made dropped the caches.
    Page = nullptr;
    Changed = true;
    return false;
  }
  return true;
}

bool TIndexTree::ReadOnwardLeaves(TNeighbour Side, TPage* From) {
  // The read of From took the read lock for the rest of the cursor's
  // operation: the leaves after it are read under the same hold. Reading
  // stops at a leaf the cache holds already (the walk has been there, or
  // is about to meet reads it made before), at the end of the cursor's
  // range, and leaves the cache room for the pages a walk holds besides.
  TBufferedFile& File = *Table()->IndexFile;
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
    TPage* Next = nullptr;
    // A change dropped the caches, the held pages with them.
    if (!GetPage(Number, Next)) return false;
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

bool TIndexTree::GotoRightPage(TPage*& Page, bool& Changed, std::int32_t& Slot) {
  return GotoNeighbourPage(TNeighbour::Right, Page, Changed, Slot);
}

bool TIndexTree::GotoLeftPage(TPage*& Page, bool& Changed, std::int32_t& Slot) {
  return GotoNeighbourPage(TNeighbour::Left, Page, Changed, Slot);
}

bool TIndexTree::ScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                             std::int32_t& Slot) {
  CheckStepState(Page, Slot);
  Moved = false;
  Changed = false;
  if (Slot < Page->GetNumberOfKeys()) {
    ++Slot;
  } else {
    if (!GotoRightPage(Page, Changed, Slot)) return false;
    Moved = true;
  }
  ++Position;
  return true;
}

bool TIndexTree::ScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                              std::int32_t& Slot) {
  CheckStepState(Page, Slot);
  Moved = false;
  Changed = false;
  if (Slot > 1) {
    --Slot;
  } else {
    if (!GotoLeftPage(Page, Changed, Slot)) return false;
    Moved = true;
  }
  --Position;
  return true;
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

bool TIndexTree::GuardedStep(TDirection Direction, TStepGuards Guards, TPage*& Page,
                             std::int32_t& Position, bool& Moved, bool& Changed,
                             std::int32_t& Slot) {
  CheckStepState(Page, Slot);
  Changed = false;
  const bool Forward = Direction == TDirection::Forward;
  const std::int32_t StartPage = Page->Number;
  const std::int32_t StartSlot = Slot;
  const std::int32_t StartPosition = Position;
  bool Left = false;
  for (;;) {
    // The keys left on the page are judged in place, so that a filter that
    // rejects most keys costs a bit test per key, not a step.
    const std::int32_t From = Slot;
    const TPageWalk Walk = WalkPage(Direction, Guards, Page, Slot);
    if (Walk == TPageWalk::Found) {
      Position += Slot - From;
      Moved = Left;
      return true;
    }
    if (Walk == TPageWalk::OutOfRange) break;
    // Past the page's last (first) key: on to the neighbour, whose first
    // (last) key is one key on.
    Position += Forward ? Page->GetNumberOfKeys() - From : 1 - From;
    if (!GotoNeighbourPage(Forward ? TNeighbour::Right : TNeighbour::Left, Page, Changed, Slot)) {
      if (Changed) return false;
      break;
    }
    Left = true;
    // Just before the neighbour's first (after its last) key: the position
    // of the key just left.
    Slot = Forward ? 0 : Page->GetNumberOfKeys() + 1;
  }
  // Back to the start.
  if (Page->Number != StartPage) {
    TPage* Start = nullptr;
    if (!GetPage(StartPage, Start)) {
      // The change dropped the caches, the held page with them.
      Page = nullptr;
      Changed = true;
      return false;
    }
    PutPage(Page);
    Page = Start;
  }
  Slot = StartSlot;
  Position = StartPosition;
  Moved = false;
  return false;
}

bool TIndexTree::RangeScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                                  std::int32_t& Slot) {
  return GuardedStep(TDirection::Forward, {.InRange = true}, Page, Position, Moved, Changed, Slot);
}

bool TIndexTree::RangeScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                                   std::int32_t& Slot) {
  return GuardedStep(TDirection::Backward, {.InRange = true}, Page, Position, Moved, Changed, Slot);
}

bool TIndexTree::FilterScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                                   std::int32_t& Slot) {
  return GuardedStep(TDirection::Forward, {.Filtered = true}, Page, Position, Moved, Changed, Slot);
}

bool TIndexTree::FilterScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                    bool& Changed, std::int32_t& Slot) {
  return GuardedStep(TDirection::Backward, {.Filtered = true}, Page, Position, Moved, Changed,
                     Slot);
}

bool TIndexTree::FilterRangeScanForward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                        bool& Changed, std::int32_t& Slot) {
  return GuardedStep(TDirection::Forward, {.InRange = true, .Filtered = true}, Page, Position,
                     Moved, Changed, Slot);
}

bool TIndexTree::FilterRangeScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                         bool& Changed, std::int32_t& Slot) {
  return GuardedStep(TDirection::Backward, {.InRange = true, .Filtered = true}, Page, Position,
                     Moved, Changed, Slot);
}

bool TIndexTree::StepForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                             std::int32_t& Slot) {
  if (KeyRange.Active || Filter.Active)
    return GuardedStep(TDirection::Forward, {.InRange = KeyRange.Active, .Filtered = Filter.Active},
                       Page, Position, Moved, Changed, Slot);
  return ScanForward(Page, Position, Moved, Changed, Slot);
}

bool TIndexTree::StepBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                              std::int32_t& Slot) {
  if (KeyRange.Active || Filter.Active)
    return GuardedStep(TDirection::Backward,
                       {.InRange = KeyRange.Active, .Filtered = Filter.Active}, Page, Position,
                       Moved, Changed, Slot);
  return ScanBackward(Page, Position, Moved, Changed, Slot);
}

bool TIndexTree::CheckWithinRangeBounds(TPage*& Page, std::int32_t& Position, bool& Changed,
                                        std::int32_t& Slot) {
  CheckStepState(Page, Slot);
  Changed = false;
  const char* Start = KeyRange.StartKey.data();
  const char* End = KeyRange.EndKey.data();
  if (CompareKeys(Page->GetKey(Slot), Start, KeyLength) < 0) {
    // Below the start: the first key of the right page may open the range.
    if (Page->GetRightNumber() == 0) return false;
    TPage* Right = nullptr;
    if (!GetLinkedPage(Page->GetRightNumber(), SiblingRole(Page), Right)) {
      // The change dropped the caches, the held page with them.
      Page = nullptr;
      Changed = true;
      return false;
    }
    if (CompareKeys(Right->GetKey(1), Start, KeyLength) < 0) {
      PutPage(Right);
      return false;
    }
    Position += Page->GetLowerKeyCount(Slot);
    PutPage(Page);
    Page = Right;
    Slot = 1;
    return CompareKeys(Page->GetKey(Slot), End, KeyLength) <= 0;
  }
  if (CompareKeys(Page->GetKey(Slot), End, KeyLength) <= 0) return true;
  // Above the end: the last key of the left page may still lie inside.
  if (Page->GetLeftNumber() == 0) return false;
  TPage* Left = nullptr;
  if (!GetLinkedPage(Page->GetLeftNumber(), SiblingRole(Page), Left)) {
    // The change dropped the caches, the held page with them.
    Page = nullptr;
    Changed = true;
    return false;
  }
  if (CompareKeys(Left->GetKey(Left->GetNumberOfKeys()), End, KeyLength) > 0) {
    PutPage(Left);
    return false;
  }
  Position -= 1;
  PutPage(Page);
  Page = Left;
  Slot = Page->GetNumberOfKeys();
  return CompareKeys(Page->GetKey(Slot), Start, KeyLength) >= 0;
}

}  // namespace vorlex
