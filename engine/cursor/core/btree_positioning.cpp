// The operations that position the cursor on its current index: first and
// last key, a key (exact or nearest, inside the range), a logical record
// number, a number of keys forward or back, and the physical-order forms
// over the filter bitmap. Every index positioning runs in passes: a pass
// that meets a change by another process releases what it holds and the
// next pass starts again from the root.
#include <cstdlib>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/held_page.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Both end flags set together mean that the cursor stands on no key, which GotoRecordNumber and
// SkipIndexKeysPass test for. Slot 0 of the emptied page copy makes GetKey return null. RangeStart
// and RangeEnd survive while a range is active.
void TDataCursor::ResetIndexPosition() {
  LogicalPosition = 0;
  if (!RangeActive) {
    RangeStart = 0;
    RangeEnd = 0;
  }
  AtBOF = true;
  AtEOF = true;
  if (IndexPage == nullptr) IndexPage = CreatePage();
  IndexPage->Initialize(IndexPos);
  IndexPage->Number = 0;
  IndexPageSlot = 0;
  PhysicalPosition = 0;
  FilterKeyIndex = 0;
}

// The pointer leads into the cursor's own page copy, so a later TakePosition or reset overwrites
// what it shows; callers that search again copy KeyLength bytes out first. Slots count from 1, and
// a slot outside the page's keys gives null.
char* TDataCursor::GetKey() {
  if (IndexPage == nullptr || IndexPageSlot < 1 || IndexPageSlot > IndexPage->GetNumberOfKeys())
    return nullptr;
  return IndexPage->GetKey(IndexPageSlot);
}

std::int32_t TDataCursor::GetCurrentRecordNumber() {
  if (GetKey() == nullptr) return 0;
  return IndexPage->GetRecordNumber(IndexPageSlot);
}

// The cursor keeps a copy of the leaf, so the page itself can be let go at once. PutPage sets Page
// to null, which leaves the caller's holder empty.
void TDataCursor::TakePosition(TPage*& Page, std::int32_t Slot, std::int32_t Position) {
  IndexPage->Copy(Page);
  IndexPageSlot = Slot;
  LogicalPosition = Position;
  PutPage(Page);
}

std::int32_t TDataCursor::KeyTotal(TPage* Page) {
  return Page->GetTotalLowerKeyCount();
}

// --- First and last ------------------------------------------------------------------

TDataCursor::TDescentStart TDataCursor::StartDescent(TPage*& Root, bool CheckCount) {
  if (CheckCount && GetRecordCount() == 0) {
    ResetIndexPosition();
    return TDescentStart::Reset;
  }
  bool Changed = false;
  if (!GetRootPage(Root, Changed)) {
    // A root that is set but cannot be had means a change by another process, so the pass is
    // repeated; a root number of 0 means that there is no tree, and the position resets.
    if (Changed) return TDescentStart::Restart;
    ResetIndexPosition();
    return TDescentStart::Reset;
  }
  return TDescentStart::Descend;
}

// True means that the pass is done, also when it ended in a reset; false asks the caller to run it
// again. A key at the edge that the filter hides is left by stepping inwards.
bool TDataCursor::GotoEdgePass(bool Last) {
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, true);
  if (Start != TDescentStart::Descend) return Start == TDescentStart::Reset;
  bool Changed = false;
  std::int32_t Position = 1;
  std::int32_t Slot = 1;
  for (int Level = 1;; ++Level) {
    if (RangeActive) {
      if (Last)
        LastRangeScan(Held.Page, Position, RangeEndKey.data(), Slot);
      else
        FirstRangeScan(Held.Page, Position, RangeStartKey.data(), Slot);
    } else if (Last) {
      LastScan(Held.Page, Position, Slot);
    } else {
      FirstScan(Held.Page, Position, Slot);
    }
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    // In a branch page the slot's record number is the number of the child page. The parent is
    // released before the child is read, and a child that cannot be had ends the pass with false.
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    PutPage(Held.Page);
    if (!GetPage(Child, Held.Page)) return false;
    CheckPageHasKeys(Held.Page);
  }
  if (RangeActive && !CheckWithinRangeBounds(Held.Page, Position, Changed, Slot)) {
    if (Changed) return false;
    ResetIndexPosition();
    return true;
  }
  if (FiltersActive && !InFilter(Held.Page, Slot)) {
    bool Moved = false;
    const bool Stepped = Last ? StepBackward(Held.Page, Position, Moved, Changed, Slot)
                              : StepForward(Held.Page, Position, Moved, Changed, Slot);
    if (Changed) return false;
    if (!Stepped) {
      ResetIndexPosition();
      return true;
    }
  }
  TakePosition(Held.Page, Slot, Position);
  AtBOF = false;
  AtEOF = false;
  return true;
}

// In physical order the bits of FilterBitmap are record numbers and the search begins after the
// number given, so from 0 it can return 1. LogicalPosition is not used there and stays 0.
void TDataCursor::GotoFirstIndexPosition() {
  if (GetIsPhysicalNavigation()) {
    std::int32_t Number = 0;
    if (GetRecordCount() == 0 || !FilterBitmap.GetNextBitsSet(Number, 1)) {
      ResetIndexPosition();
      return;
    }
    AtBOF = AtEOF = false;
    LogicalPosition = 0;
    PhysicalPosition = Number;
    return;
  }
  while (!GotoEdgePass(false)) {
  }
}

void TDataCursor::GotoLastIndexPosition() {
  if (GetIsPhysicalNavigation()) {
    // The backward search leaves out its starting number: with 10 bits it starts at 11, so that 10
    // can be returned.
    std::int32_t Number = FilterBitmap.GetNumOfBits() + 1;
    if (GetRecordCount() == 0 || !FilterBitmap.GetPreviousBitsSet(Number, 1)) {
      ResetIndexPosition();
      return;
    }
    AtBOF = AtEOF = false;
    LogicalPosition = 0;
    PhysicalPosition = Number;
    return;
  }
  while (!GotoEdgePass(true)) {
  }
}

// --- Finding a key -----------------------------------------------------------------------

bool TDataCursor::FindIndexKeyPass(const char* Key, bool Nearest, bool& Found) {
  // Found is set just for an exact key that the filter shows; the return value tells whether the
  // pass is complete. With Nearest, a miss takes the first qualifying key after the search key, or
  // failing that the last one before it.
  Found = false;
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, true);
  if (Start != TDescentStart::Descend) return Start == TDescentStart::Reset;
  bool Changed = false;
  std::int32_t Position = 1;
  std::int32_t Slot = 1;
  bool Hit = false;
  for (int Level = 1;; ++Level) {
    Hit = RangeActive ? FindRangeScan(Held.Page, Key, Nearest, Slot, Position, RangeEndKey.data())
                      : FindScan(Held.Page, Key, Nearest, Slot, Position);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    PutPage(Held.Page);
    if (!GetPage(Child, Held.Page)) return false;
    CheckPageHasKeys(Held.Page);
  }
  if (Hit && (!FiltersActive || InFilter(Held.Page, Slot))) {
    TakePosition(Held.Page, Slot, Position);
    AtBOF = false;
    AtEOF = false;
    Found = true;
    return true;
  }
  if (!Nearest) return true;  // the position stays as it was
  const auto Qualifies = [this](TPage* Page, std::int32_t At) {
    const char* AtKey = Page->GetKey(At);
    if (RangeActive && (CompareKeys(AtKey, RangeStartKey.data(), KeyLength) < 0 ||
                        CompareKeys(AtKey, RangeEndKey.data(), KeyLength) > 0))
      return false;
    return !FiltersActive || InFilter(Page, At);
  };
  bool Moved = false;
  bool Eof = false;
  // The descent may end on the key before the wanted place. With visible keys 10, 20 and 30 and
  // search key 15, stopping on 10 makes Below true and the step forward reaches 20; stopping on 20
  // needs no step.
  const bool Below = CompareKeys(Held.Page->GetKey(Slot), Key, KeyLength) < 0;
  if (Below || !Qualifies(Held.Page, Slot)) {
    if (!StepForward(Held.Page, Position, Moved, Changed, Slot)) {
      if (Changed) return false;
      // No key follows: stay on the last one, after it.
      Eof = true;
    }
  }
  // A range without a key at or after the search key leaves the descent
  // outside it (or on a hidden record): the last qualifying key before it
  // is taken, and a range that holds none resets.
  if (!Qualifies(Held.Page, Slot)) {
    if (!StepBackward(Held.Page, Position, Moved, Changed, Slot)) {
      if (Changed) return false;
      ResetIndexPosition();
      return true;
    }
    Eof = true;
  }
  TakePosition(Held.Page, Slot, Position);
  AtBOF = false;
  AtEOF = Eof;
  return true;
}

// The end flags are read first because the positioning overwrites them. A key outside the range
// goes to the nearer end of the range and is reported as not found, even when Nearest is false. In
// physical order nothing moves.
bool TDataCursor::FindIndexKey(const char* Key, bool Nearest, bool KeepCracks) {
  const bool WasBOF = AtBOF;
  const bool WasEOF = AtEOF;
  bool Found = false;
  if (GetIsPhysicalNavigation()) return false;
  if (RangeActive && CompareKeys(Key, RangeStartKey.data(), KeyLength) < 0) {
    GotoFirstIndexPosition();
  } else if (RangeActive && CompareKeys(Key, RangeEndKey.data(), KeyLength) > 0) {
    GotoLastIndexPosition();
  } else {
    while (!FindIndexKeyPass(Key, Nearest, Found)) {
    }
  }
  // A flag that was set stays set if no key lies beyond it. Say the cursor was before its first
  // key 10 and 5 has been added since: the step back lands on 5 with AtBOF off, and the step
  // forward returns to 10 with the flag still off.
  if (KeepCracks) {
    if (WasBOF) {
      SkipIndexKeys(-1);
      if (!AtBOF) SkipIndexKeys(1);
    } else {
      AtBOF = false;
    }
    if (WasEOF) {
      SkipIndexKeys(1);
      if (!AtEOF) SkipIndexKeys(-1);
    } else {
      AtEOF = false;
    }
  }
  return Found;
}

// A single descent that ignores range and filter. False covers both a missing key and a page that
// could not be had, without a retry. On success LogicalPosition keeps its old value, unlike after
// TakePosition.
bool TDataCursor::FindExactIndexKey(const char* Key) {
  THeldPage Held(*this);
  bool Changed = false;
  if (!GetRootPage(Held.Page, Changed)) return false;
  // Keys of an index that is not unique end in a record ID suffix, which is left out of the
  // comparison so that the key matches whichever record it belongs to. If the suffix took 4 of 20
  // bytes, 16 would be compared.
  const auto Length =
      static_cast<std::int16_t>(UniqueIndex ? KeyLength : KeyLength - RecordIDSuffixSize);
  std::int32_t Slot = 1;
  for (int Level = 1;; ++Level) {
    const bool Hit = SearchScan(Held.Page, Key, Length, Slot);
    if (IsLeafPage(Held.Page->GetPageType())) {
      if (!Hit) return false;
      IndexPage->Copy(Held.Page);
      IndexPageSlot = Slot;
      AtBOF = false;
      AtEOF = false;
      return true;
    }
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    PutPage(Held.Page);
    if (!GetPage(Child, Held.Page)) return false;
    CheckPageHasKeys(Held.Page);
  }
}

// One descent for an exact key, without range or filter. Changed tells a pass that must be
// repeated from a key that is not there, since both return false.
bool TDataCursor::FindFilterKey(const char* Key, bool& Changed) {
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, true);
  Changed = Start == TDescentStart::Restart;
  if (Start != TDescentStart::Descend) return false;
  std::int32_t Position = 1;
  std::int32_t Slot = 1;
  for (int Level = 1;; ++Level) {
    const bool Hit = FindScan(Held.Page, Key, false, Slot, Position);
    if (IsLeafPage(Held.Page->GetPageType())) {
      if (!Hit) return false;
      TakePosition(Held.Page, Slot, Position);
      AtBOF = false;
      AtEOF = false;
      return true;
    }
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    PutPage(Held.Page);
    if (!GetPage(Child, Held.Page)) {
      Changed = true;
      return false;
    }
    CheckPageHasKeys(Held.Page);
  }
}

// --- Logical record numbers -----------------------------------------------------------------

bool TDataCursor::GotoRecordNumberPass(std::int32_t N) {
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, false);
  if (Start != TDescentStart::Descend) return Start == TDescentStart::Reset;
  bool Changed = false;
  std::int32_t Position = 1;
  std::int32_t Slot = 1;
  bool Hit = false;
  AtEOF = false;
  for (int Level = 1;; ++Level) {
    Hit = GotoRecordScan(Held.Page, N, Slot, Position);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    PutPage(Held.Page);
    if (!GetPage(Child, Held.Page)) return false;
    CheckPageHasKeys(Held.Page);
  }
  const bool Qualifies = !FiltersActive || InFilter(Held.Page, Slot);
  // A visible key at N or after it is taken as it is; otherwise the next visible one is. If none
  // follows, the cursor stays on a visible key with AtEOF set, or resets when there is none.
  if ((Hit || RelativePosition(Position) >= N) && Qualifies) {
    TakePosition(Held.Page, Slot, Position);
    AtBOF = false;
    AtEOF = false;
    return true;
  }
  bool Moved = false;
  if (StepForward(Held.Page, Position, Moved, Changed, Slot)) {
    TakePosition(Held.Page, Slot, Position);
    AtBOF = false;
    AtEOF = false;
    return true;
  }
  if (Changed) return false;
  if (!Qualifies && !StepBackward(Held.Page, Position, Moved, Changed, Slot)) {
    if (Changed) return false;
    ResetIndexPosition();
    return true;
  }
  TakePosition(Held.Page, Slot, Position);
  AtBOF = false;
  AtEOF = true;
  return true;
}

// In index order with key counts, N is checked against the first and the last key before the tree
// is searched. A number outside them ends on the nearer key with AtBOF or AtEOF set, and
// GotoRecordNumberPass runs just for numbers between them.
void TDataCursor::GotoRecordNumber(std::int32_t N) {
  if (GetIsPhysicalNavigation()) {
    if (GetRecordCount() == 0) return;
    AtBOF = AtEOF = false;
    LogicalPosition = 0;
    PhysicalPosition = 0;
    std::int32_t Number = 0;
    // Takes the Nth set bit: with bits 2, 5 and 9 set, N = 2 gives record 5, and N = 4 sets AtEOF
    // with PhysicalPosition 0.
    if (N >= 1 && FilterBitmap.GetNextBitsSet(Number, N)) {
      PhysicalPosition = Number;
    } else if (N < 1) {
      AtBOF = true;
    } else {
      AtEOF = true;
    }
    return;
  }
  GotoFirstIndexPosition();
  if (AtBOF && AtEOF) return;  // nothing to stand on
  if (NoKeyStatistics) {
    // Without key counts in the branches, logical positions mean nothing:
    // the record number is reached by stepping from the first key.
    if (N < 1) {
      AtBOF = true;
      AtEOF = false;
    } else if (N > 1) {
      // The first key is number 1, so N = 4 takes three steps.
      SkipIndexKeys(N - 1);
    }
    return;
  }
  if (N < RelativePosition(LogicalPosition)) {
    AtBOF = true;
    AtEOF = false;
    return;
  }
  if (N == RelativePosition(LogicalPosition)) return;
  GotoLastIndexPosition();
  if (AtBOF && AtEOF) return;
  if (RelativePosition(LogicalPosition) < N) {
    AtEOF = true;
    AtBOF = false;
    return;
  }
  if (N == RelativePosition(LogicalPosition)) return;
  while (!GotoRecordNumberPass(N)) {
  }
}

// --- Physical order ------------------------------------------------------------------------

void TDataCursor::GotoPhysicalRecordNumber(std::int32_t N) {
  if (!GetIsPhysicalNavigation() || N == 0) return;
  AtBOF = AtEOF = false;
  LogicalPosition = 0;
  const std::int32_t Used = Table->GetPhysicalRecordsUsed();
  // N is brought into 1 to Used, then moved to a record that the filter shows.
  if (N < 0) N = 1;
  if (N > Used) N = Used;
  PhysicalPosition = N;
  VerifyPhysicalRecordPosition();
}

void TDataCursor::VerifyPhysicalRecordPosition() {
  if (GetRecordCount() == 0) {
    ResetIndexPosition();
    return;
  }
  // Starting one lower lets the current record itself be found: at 7 the search runs from 6 and
  // stays at 7 if that bit is set. Otherwise the next set bit is taken, or else the nearest one
  // before 7.
  std::int32_t Number = PhysicalPosition - 1;
  if (FilterBitmap.GetNextBitsSet(Number, 1)) {
    PhysicalPosition = Number;
    return;
  }
  Number = PhysicalPosition;
  if (FilterBitmap.GetPreviousBitsSet(Number, 1)) {
    PhysicalPosition = Number;
    return;
  }
  ResetIndexPosition();
}

// --- Skipping keys --------------------------------------------------------------------------

bool TDataCursor::SkipIndexKeysPass(std::int32_t N) {
  THeldPage Held(*this);
  // The steps run on the current page rather than on the cursor's copy, so it is fetched again by
  // its number and compared with the copy first.
  if (!GetPage(IndexPage->Number, Held.Page)) return false;
  const std::int32_t Keys = Held.Page->GetNumberOfKeys();
  if (Keys == 0 || !IsLeafPage(Held.Page->GetPageType()) || IndexPageSlot < 1 ||
      IndexPageSlot > Keys ||
      CompareKeys(Held.Page->GetKey(IndexPageSlot), GetKey(), KeyLength) != 0) {
    // The page of the copy no longer holds the copy's key at its slot (the
    // tree changed under the copy): find the key again and step from there.
    PutPage(Held.Page);
    std::vector<char> Key(GetKey(), GetKey() + KeyLength);
    bool Found = false;
    while (!FindIndexKeyPass(Key.data(), true, Found)) {
    }
    if (AtBOF && AtEOF) return true;
    if (!GetPage(IndexPage->Number, Held.Page)) return false;
    if (Held.Page->GetNumberOfKeys() == 0) RaiseIndexCorrupt();
  }
  std::int32_t Slot = IndexPageSlot;
  if (Slot > Held.Page->GetNumberOfKeys()) Slot = Held.Page->GetNumberOfKeys();
  if (Slot < 1) Slot = 1;
  std::int32_t Position = LogicalPosition;
  const bool Forward = N > 0;
  const std::int32_t Steps = Forward ? N : -N;
  bool Moved = false;
  bool Changed = false;
  for (std::int32_t i = 0; i < Steps; ++i) {
    const bool Stepped = Forward ? StepForward(Held.Page, Position, Moved, Changed, Slot)
                                 : StepBackward(Held.Page, Position, Moved, Changed, Slot);
    // Returning before TakePosition leaves the cursor where the steps began, so the repeated pass
    // can take the whole of N again without counting a step twice.
    if (Changed) return false;
    if (Stepped) continue;
    // Stopped at an end: stay on the last key reached.
    if (FiltersActive && !InFilter(Held.Page, Slot)) {
      const bool Back = Forward ? StepBackward(Held.Page, Position, Moved, Changed, Slot)
                                : StepForward(Held.Page, Position, Moved, Changed, Slot);
      if (Changed) return false;
      if (!Back) {
        ResetIndexPosition();
        return true;
      }
    }
    TakePosition(Held.Page, Slot, Position);
    // Without a filter, skipping 5 from the 8th of 10 keys stops on the 10th with AtEOF set.
    AtEOF = Forward;
    AtBOF = !Forward;
    return true;
  }
  TakePosition(Held.Page, Slot, Position);
  AtBOF = false;
  AtEOF = false;
  return true;
}

void TDataCursor::SkipIndexKeys(std::int32_t N) {
  if (N == 0) return;
  if (GetIsPhysicalNavigation()) {
    std::int32_t Number = PhysicalPosition;
    if (N > 0) {
      // A search that fails leaves PhysicalPosition where it was and sets the flag of the end that
      // was hit.
      if (FilterBitmap.GetNextBitsSet(Number, N)) {
        PhysicalPosition = Number;
        AtBOF = AtEOF = false;
      } else {
        AtEOF = true;
        AtBOF = false;
      }
    } else if (FilterBitmap.GetPreviousBitsSet(Number, -N)) {
      PhysicalPosition = Number;
      AtBOF = AtEOF = false;
    } else {
      AtBOF = true;
      AtEOF = false;
    }
    return;
  }
  if (GetKey() == nullptr) {
    // Not on a key: enter the index from the end the step comes from.
    if (N > 0) {
      GotoFirstIndexPosition();
      // Entering the index counts as one step: N = 3 goes to the first key and skips 2 more.
      --N;
    } else {
      GotoLastIndexPosition();
      ++N;
    }
    if (GetKey() == nullptr || N == 0) return;
  }
  while (!SkipIndexKeysPass(N)) {
    // Another process changed the tree: the copy's page and logical position
    // may both be stale, so the copy's key is found again before stepping.
    std::vector<char> Key(GetKey(), GetKey() + KeyLength);
    bool Found = false;
    while (!FindIndexKeyPass(Key.data(), true, Found)) {
    }
    if (GetKey() == nullptr) return;
  }
}

// The current key is searched anew as the nearest, so a key deleted meanwhile gives way to a
// neighbour, and the end flags are kept where they still hold.
void TDataCursor::VerifyRecordPosition() {
  if (GetRecordCount() == 0 || GetKey() == nullptr) {
    ResetIndexPosition();
    return;
  }
  std::vector<char> Key(GetKey(), GetKey() + KeyLength);
  FindIndexKey(Key.data(), true, true);
}

}  // namespace vorlex
