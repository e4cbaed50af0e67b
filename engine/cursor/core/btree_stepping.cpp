// Steps from a key to the next or previous one of the index, across the
// links between the pages of the leaf level, with the range and filter tests
// that the cursor's state asks for. A step that fails without a change leaves
// the page, slot and position as they were; a change by another process
// (Changed) makes the caller start over from the root.
#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

// Moves Page one leaf to the right and sets Slot to 1, since slots count from 1. A false result
// has two meanings: with Changed false the index ends here, and with Changed true the linked page
// could not be fetched or held no keys, so the link can't be trusted any more.
bool TDataCursor::GotoRightPage(TPage*& Page, bool& Changed, std::int32_t& Slot) {
  Changed = false;
  const std::int32_t Right = Page->GetRightNumber();
  if (Right == 0) return false;
  TPage* Next = nullptr;
  if (!GetPage(Right, Next)) {
    Changed = true;
    return false;
  }
  if (Next->GetNumberOfKeys() == 0) {
    PutPage(Next);
    Changed = true;
    return false;
  }
  // The old page is given back only once the new one is in hand, so on each failure above the
  // caller still holds a usable Page with its Slot unchanged.
  PutPage(Page);
  Page = Next;
  Slot = 1;
  return true;
}

// Mirror of GotoRightPage, except that it lands on the last slot: entering a left page with 12
// keys sets Slot to 12, the key just before the old page's first.
bool TDataCursor::GotoLeftPage(TPage*& Page, bool& Changed, std::int32_t& Slot) {
  Changed = false;
  const std::int32_t Left = Page->GetLeftNumber();
  if (Left == 0) return false;
  TPage* Prior = nullptr;
  if (!GetPage(Left, Prior)) {
    Changed = true;
    return false;
  }
  if (Prior->GetNumberOfKeys() == 0) {
    PutPage(Prior);
    Changed = true;
    return false;
  }
  PutPage(Page);
  Page = Prior;
  Slot = Page->GetNumberOfKeys();
  return true;
}

// Position follows the key by key walk and goes up by one whether or not a page was crossed. Moved
// tells the caller that Page is now another page. When GotoRightPage fails, Position and Slot keep
// their values.
bool TDataCursor::ScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                              std::int32_t& Slot) {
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

bool TDataCursor::ScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                               std::int32_t& Slot) {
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

// Filters are looked up by record number, not by key or slot, so the bitmap gives the same answer
// whichever index the cursor steps through.
bool TDataCursor::InFilter(TPage* Page, std::int32_t Slot) {
  return FilterBitmap.IsBitSet(Page->GetRecordNumber(Slot));
}

namespace {

// One guarded step: repeats the plain step while the filter rejects the key,
// fails when the key leaves the range, and on failure goes back to where it
// started.
bool GuardedStep(TDataCursor& Cursor, bool Forward, bool Range, bool Filter, TPage*& Page,
                 std::int32_t& Position, bool& Moved, bool& Changed, std::int32_t& Slot) {
  // The number is kept instead of the pointer because crossing to a neighbour hands the starting
  // page back through PutPage.
  const std::int32_t StartPage = Page->Number;
  const std::int32_t StartSlot = Slot;
  const std::int32_t StartPosition = Position;
  bool Left = false;
  for (;;) {
    bool StepMoved = false;
    const bool Stepped = Forward ? Cursor.ScanForward(Page, Position, StepMoved, Changed, Slot)
                                 : Cursor.ScanBackward(Page, Position, StepMoved, Changed, Slot);
    // Nothing is restored on this path. Earlier rounds may already have advanced Page, Slot and
    // Position, so the caller may not go on from them, though Page is still a page it holds.
    if (Changed) return false;
    Left = Left || StepMoved;
    bool Passed = Stepped;
    // Only the bound that lies ahead is tested: the end key going forward, the start key going
    // backward. A key equal to the bound is still inside.
    if (Stepped && Range) {
      const char* Key = Page->GetKey(Slot);
      Passed = Forward
                   ? Cursor.CompareKeys(Key, Cursor.RangeEndKey.data(), Cursor.KeyLength) <= 0
                   : Cursor.CompareKeys(Key, Cursor.RangeStartKey.data(), Cursor.KeyLength) >= 0;
    }
    // The range test comes first, so a run of rejected keys stops at the range's edge instead of
    // reading on to the end of the index. Rejected keys still count in Position: from position 3,
    // with keys 4 and 5 rejected and 6 accepted, it ends at 6.
    if (Passed && Filter && !Cursor.FilterBitmap.IsBitSet(Page->GetRecordNumber(Slot))) continue;
    if (Passed) {
      Moved = Left;
      return true;
    }
    break;
  }
  // Back to the start.
  if (Page->Number != StartPage) {
    TPage* Start = nullptr;
    if (!Cursor.GetPage(StartPage, Start)) {
      Changed = true;
      return false;
    }
    Cursor.PutPage(Page);
    Page = Start;
  }
  Slot = StartSlot;
  Position = StartPosition;
  Moved = false;
  return false;
}

}  // namespace

bool TDataCursor::RangeScanForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                                   std::int32_t& Slot) {
  return GuardedStep(*this, true, true, false, Page, Position, Moved, Changed, Slot);
}

bool TDataCursor::RangeScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                    bool& Changed, std::int32_t& Slot) {
  return GuardedStep(*this, false, true, false, Page, Position, Moved, Changed, Slot);
}

bool TDataCursor::FilterScanForward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                    bool& Changed, std::int32_t& Slot) {
  return GuardedStep(*this, true, false, true, Page, Position, Moved, Changed, Slot);
}

bool TDataCursor::FilterScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                     bool& Changed, std::int32_t& Slot) {
  return GuardedStep(*this, false, false, true, Page, Position, Moved, Changed, Slot);
}

bool TDataCursor::FilterRangeScanForward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                         bool& Changed, std::int32_t& Slot) {
  return GuardedStep(*this, true, true, true, Page, Position, Moved, Changed, Slot);
}

bool TDataCursor::FilterRangeScanBackward(TPage*& Page, std::int32_t& Position, bool& Moved,
                                          bool& Changed, std::int32_t& Slot) {
  return GuardedStep(*this, false, true, true, Page, Position, Moved, Changed, Slot);
}

// Picks the tests from the cursor's current state. With neither a range nor filters active the
// plain scan is enough, as a single step then has nothing to undo.
bool TDataCursor::StepForward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                              std::int32_t& Slot) {
  if (RangeActive || FiltersActive)
    return GuardedStep(*this, true, RangeActive, FiltersActive, Page, Position, Moved, Changed,
                       Slot);
  return ScanForward(Page, Position, Moved, Changed, Slot);
}

bool TDataCursor::StepBackward(TPage*& Page, std::int32_t& Position, bool& Moved, bool& Changed,
                               std::int32_t& Slot) {
  if (RangeActive || FiltersActive)
    return GuardedStep(*this, false, RangeActive, FiltersActive, Page, Position, Moved, Changed,
                       Slot);
  return ScanBackward(Page, Position, Moved, Changed, Slot);
}

// Checks the key at Slot against both bounds and, if it lies outside, tries just the nearest key
// of the neighbouring page. Other slots of the same page are not tried.
bool TDataCursor::CheckWithinRangeBounds(TPage*& Page, std::int32_t& Position, bool& Changed,
                                         std::int32_t& Slot) {
  Changed = false;
  const char* Start = RangeStartKey.data();
  const char* End = RangeEndKey.data();
  if (CompareKeys(Page->GetKey(Slot), Start, KeyLength) < 0) {
    // Below the start: the first key of the right page may open the range.
    if (Page->GetRightNumber() == 0) return false;
    TPage* Right = nullptr;
    if (!GetPage(Page->GetRightNumber(), Right)) {
      Changed = true;
      return false;
    }
    if (Right->GetNumberOfKeys() == 0) {
      PutPage(Right);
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
    // The pages are already exchanged here. With a range of 10 to 20, a key of 8 and a right page
    // starting at 25, the result is false and Page stays on the right page.
    return CompareKeys(Page->GetKey(Slot), End, KeyLength) <= 0;
  }
  // The key is known to be at or above the start by now, so the end is the only bound left to
  // test.
  if (CompareKeys(Page->GetKey(Slot), End, KeyLength) <= 0) return true;
  // Above the end: the last key of the left page may still lie inside.
  if (Page->GetLeftNumber() == 0) return false;
  TPage* Left = nullptr;
  if (!GetPage(Page->GetLeftNumber(), Left)) {
    Changed = true;
    return false;
  }
  if (Left->GetNumberOfKeys() == 0) {
    PutPage(Left);
    Changed = true;
    return false;
  }
  if (CompareKeys(Left->GetKey(Left->GetNumberOfKeys()), End, KeyLength) > 0) {
    PutPage(Left);
    return false;
  }
  // One step back fits a Slot of 1: position 41 there becomes 40 on the left page's last slot.
  Position -= 1;
  PutPage(Page);
  Page = Left;
  Slot = Page->GetNumberOfKeys();
  return CompareKeys(Page->GetKey(Slot), Start, KeyLength) >= 0;
}

}  // namespace vorlex
