// The operations that position the cursor on its current index: first and
// last key, a key (exact or nearest, inside the range), a logical record
// number, a number of keys forward or back, and the physical-order forms
// over the filter bitmap. Every index positioning runs in passes: a pass
// that meets a change by another process releases what it holds and the
// next pass starts again from the root. While the cursor keeps sorted
// filter keys for its index, positioning goes through them first (see
// TFilterKeyRoute).
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TIndexTree::ResetIndexPosition() {
  KeepLeafHint();
  LogicalPosition = 0;
  // The range positions stay: they are the range's own (whole-index ones
  // while no range is active), found again after every detected change,
  // and the counts come from them.
  AtBOF = true;
  AtEOF = true;
  // Page 0 and slot 0 say that no key is taken (GetKey answers null). The
  // copy keeps its bytes: the next position copies its leaf over them, where
  // an emptied copy would be grown and zeroed anew before every copy, a
  // cost above the descent's own for a point query run again.
  if (IndexPage == nullptr) {
    IndexPage = CreatePage();
    IndexPage->Initialize(IndexPos);
  }
  IndexPage->Number = 0;
  IndexPageSlot = 0;
  PhysicalPosition = 0;
  Filter.KeyIndex = 0;
}

char* TIndexTree::GetKey() {
  if (IndexPage == nullptr) return nullptr;
  if (GetPositionDeferred()) return DeferredKey.data();
  if (IndexPageSlot < 1 || IndexPageSlot > IndexPage->GetNumberOfKeys()) return nullptr;
  return IndexPage->GetKey(IndexPageSlot);
}

std::int32_t TIndexTree::GetCurrentRecordNumber() {
  if (GetKey() == nullptr) return 0;
  if (GetPositionDeferred()) return DeferredRecord;
  return IndexPage->GetRecordNumber(IndexPageSlot);
}

void TIndexTree::DeferPosition(const char* Key, std::int32_t Record) {
  if (IndexPage == nullptr) {
    IndexPage = CreatePage();
    IndexPage->Initialize(IndexPos);
  }
  std::memcpy(DeferredKey.data(), Key, KeyLength);
  DeferredRecord = Record;
  // The copy keeps the leaf of the last position taken; the slot says it
  // is not the position.
  IndexPageSlot = DeferredSlot;
  AtBOF = false;
  AtEOF = false;
}

void TIndexTree::EstablishPosition() {
  if (!GetPositionDeferred()) return;
  const bool BeforeFirst = AtBOF;
  const bool AfterLast = AtEOF;
  // The descents below take the key from a copy: they end the deferral.
  const std::vector<char> Key(DeferredKey.data(), DeferredKey.data() + KeyLength);
  IndexPageSlot = 0;
  bool Changed = false;
  do {
    if (FindFilterKey(Key.data(), Changed)) {
      SetCracks(BeforeFirst, AfterLast);
      return;
    }
  } while (Changed);
  bool Found = false;
  while (!FindIndexKeyPass(Key.data(), true, Found)) {
  }
}

void TIndexTree::CopyLeaf(TPage* Page) {
  // A copy of the page's revision holds its keys already: a step along the
  // leaf, or a lookup landing on the leaf of the last one, copies nothing.
  if (IndexPage->GetRevision() == Page->GetRevision()) {
    IndexPage->Number = Page->Number;
    return;
  }
  IndexPage->Copy(Page);
}

void TIndexTree::TakePosition(TTreeWalk& Walk) {
  TPage* const Page = Walk.Page;
  const std::int32_t Slot = Walk.Slot;
  const std::int32_t Position = Walk.Position;
  // A key is taken to read its record next, in index order: a record the
  // data cache does not hold starts on its way from memory while the read
  // gets there (its change detection, the cache's lookup and eviction).
  if (TDataTable* Owner = Table(); Owner != nullptr && Owner->GetDataFile() != nullptr &&
                                   Slot >= 1 && Slot <= Page->GetNumberOfKeys())
    Owner->GetDataFile()->PrefetchBlock(Page->GetRecordNumber(Slot));
  CopyLeaf(Page);
  IndexPageSlot = Slot;
  LogicalPosition = Position;
  CountedPage = IndexPage->Number;
  CountedSlot = Slot;
  CountedPosition = Position;
  PutPage(std::exchange(Walk.Page, nullptr));
}

bool TIndexTree::CachedAtRevision(std::int32_t Number, std::uint64_t Revision) const {
  const TDataTable* Owner = Table();
  if (Owner == nullptr || Owner->GetIndexFile() == nullptr || Number < 1 ||
      Number > Owner->GetPhysicalPagesUsed())
    return false;
  // Only the revision is read: nothing is taken, so nothing is given back.
  const TBuffer* Cached = Owner->GetIndexFile()->FindBuffer(Number);
  return Cached != nullptr && static_cast<const TPage*>(Cached)->GetRevision() == Revision;
}

void TIndexTree::TakeCopySlot(std::int32_t Slot, std::int32_t Position) {
  // The record is asked for ahead of its read, as TakePosition does, unless
  // it lies next to the record the last such move took: a walk through
  // records in their stored order (a result read back) finds those in the
  // data cache, which read them along with the ones before, and asking the
  // cache cost a lookup for every key. Only the hint depends on it.
  const std::int32_t Record = IndexPage->GetRecordNumber(Slot);
  const std::int64_t Gap = std::int64_t{Record} - CopySlotRecord;
  CopySlotRecord = Record;
  if (Gap < -1 || Gap > 1) {
    if (TDataTable* Owner = Table(); Owner != nullptr && Owner->GetDataFile() != nullptr)
      Owner->GetDataFile()->PrefetchBlock(Record);
  }
  IndexPageSlot = Slot;
  LogicalPosition = Position;
  CountedPage = IndexPage->Number;
  CountedSlot = Slot;
  CountedPosition = Position;
}

std::int32_t TIndexTree::KeyTotal(TPage* Page) {
  return Page->GetTotalLowerKeyCount();
}

// --- First and last ------------------------------------------------------------------

TIndexTree::TDescentStart TIndexTree::StartDescent(TPage*& Root, bool CheckCount) {
  if (CheckCount && GetRecordCount() == 0) {
    ResetIndexPosition();
    return TDescentStart::Reset;
  }
  const TRootFetch Fetch = GetRootPage();
  Root = Fetch.Page;
  if (Root == nullptr) {
    if (Fetch.Changed) return TDescentStart::Restart;
    ResetIndexPosition();
    return TDescentStart::Reset;
  }
  return TDescentStart::Descend;
}

bool TIndexTree::GotoEdgePass(bool Last) {
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, true);
  if (Start != TDescentStart::Descend) return Start == TDescentStart::Reset;
  Held.Position = 1;
  Held.Slot = 1;
  for (int Level = 1;; ++Level) {
    if (KeyRange.Active) {
      if (Last)
        LastRangeScan(Held, KeyRange.EndKey.data());
      else
        FirstRangeScan(Held, KeyRange.StartKey.data());
    } else if (Last) {
      LastScan(Held);
    } else {
      FirstScan(Held);
    }
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Held.Slot);
    Held.Release();
    if (!GetLinkedPage(Child, TPageRole::Child, Held.Page)) return false;
  }
  if (KeyRange.Active) {
    const TStepResult Bounds = CheckWithinRangeBounds(Held);
    if (Bounds == TStepResult::Restart) return false;
    if (!Stepped(Bounds)) {
      ResetIndexPosition();
      return true;
    }
  }
  if (Filter.Active && !InFilter(Held.Page, Held.Slot)) {
    const TStepResult Step = Last ? StepBackward(Held) : StepForward(Held);
    if (Step == TStepResult::Restart) return false;
    if (!Stepped(Step)) {
      ResetIndexPosition();
      return true;
    }
  }
  TakePosition(Held);
  AtBOF = false;
  AtEOF = false;
  return true;
}

void TIndexTree::GotoFirstIndexPosition() {
  if (GetIsPhysicalNavigation()) {
    std::int32_t Number = 0;
    if (GetRecordCount() == 0 || !Filter.Bitmap.GetNextBitsSet(Number, 1)) {
      ResetIndexPosition();
      return;
    }
    AtBOF = AtEOF = false;
    LogicalPosition = 0;
    PhysicalPosition = Number;
    return;
  }
  if (FilterKeyRoute != nullptr && FilterKeyRoute->GotoFirst()) return;
  if (GotoRangeStartOnLeaf()) return;
  while (!GotoEdgePass(false)) {
  }
}

void TIndexTree::GotoLastIndexPosition() {
  if (GetIsPhysicalNavigation()) {
    std::int32_t Number = Filter.Bitmap.GetNumOfBits() + 1;
    if (GetRecordCount() == 0 || !Filter.Bitmap.GetPreviousBitsSet(Number, 1)) {
      ResetIndexPosition();
      return;
    }
    AtBOF = AtEOF = false;
    LogicalPosition = 0;
    PhysicalPosition = Number;
    return;
  }
  if (FilterKeyRoute != nullptr && FilterKeyRoute->GotoLast()) return;
  while (!GotoEdgePass(true)) {
  }
}

// --- Finding a key -----------------------------------------------------------------------

bool TIndexTree::FindIndexKeyPass(const char* Key, bool Nearest, bool& Found) {
  Found = false;
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, true);
  if (Start != TDescentStart::Descend) return Start == TDescentStart::Reset;
  Held.Position = 1;
  Held.Slot = 1;
  bool Hit = false;
  for (int Level = 1;; ++Level) {
    const TSlotFind Find = KeyRange.Active
                               ? FindRangeScan(Held.Page, Key, Nearest, KeyRange.EndKey.data())
                               : FindScan(Held.Page, Key, Nearest);
    Held.Take(Find);
    Hit = Find.Found;
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Held.Slot);
    Held.Release();
    if (!GetLinkedPage(Child, TPageRole::Child, Held.Page)) return false;
  }
  if (Hit && (!Filter.Active || InFilter(Held.Page, Held.Slot))) {
    TakePosition(Held);
    AtBOF = false;
    AtEOF = false;
    Found = true;
    return true;
  }
  if (!Nearest) return true;  // the position stays as it was
  const auto Qualifies = [this](TPage* Page, std::int32_t At) {
    const char* AtKey = Page->GetKey(At);
    if (KeyRange.Active && (CompareKeys(AtKey, KeyRange.StartKey.data(), KeyLength) < 0 ||
                            CompareKeys(AtKey, KeyRange.EndKey.data(), KeyLength) > 0))
      return false;
    return !Filter.Active || InFilter(Page, At);
  };
  bool Eof = false;
  const bool Below = CompareKeys(Held.Page->GetKey(Held.Slot), Key, KeyLength) < 0;
  if (Below || !Qualifies(Held.Page, Held.Slot)) {
    const TStepResult Step = StepForward(Held);
    if (Step == TStepResult::Restart) return false;
    if (!Stepped(Step)) {
      // No key follows: stay on the last one, after it.
      Eof = true;
    }
  }
  // A range without a key at or after the search key leaves the descent
  // outside it (or on a hidden record): the last qualifying key before it
  // is taken, and a range that holds none resets.
  if (!Qualifies(Held.Page, Held.Slot)) {
    const TStepResult Step = StepBackward(Held);
    if (Step == TStepResult::Restart) return false;
    if (!Stepped(Step)) {
      ResetIndexPosition();
      return true;
    }
    Eof = true;
  }
  TakePosition(Held);
  AtBOF = false;
  AtEOF = Eof;
  return true;
}

bool TIndexTree::FindIndexKey(const char* Key, bool Nearest, bool KeepCracks) {
  const bool WasBOF = AtBOF;
  const bool WasEOF = AtEOF;
  bool Found = false;
  if (GetIsPhysicalNavigation()) return false;
  if (FilterKeyRoute != nullptr && FilterKeyRoute->FindKey(Key, Nearest, Found)) {
    // Positioned through the filter keys.
  } else if (KeyRange.Active && CompareKeys(Key, KeyRange.StartKey.data(), KeyLength) < 0) {
    GotoFirstIndexPosition();
  } else if (KeyRange.Active && CompareKeys(Key, KeyRange.EndKey.data(), KeyLength) > 0) {
    GotoLastIndexPosition();
  } else {
    while (!FindIndexKeyPass(Key, Nearest, Found)) {
    }
  }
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

bool TIndexTree::FindExactIndexKey(const char* Key) {
  THeldPage Held(*this);
  Held.Page = GetRootPage().Page;
  if (Held.Page == nullptr) return false;
  const auto Length =
      static_cast<std::int16_t>(UniqueIndex ? KeyLength : KeyLength - RecordIDSuffixSize);
  for (int Level = 1;; ++Level) {
    const TSlotFind Find = SearchScan(Held.Page, Key, Length);
    const std::int32_t Slot = Find.Slot;
    if (IsLeafPage(Held.Page->GetPageType())) {
      if (!Find.Found) return false;
      CopyLeaf(Held.Page);
      IndexPageSlot = Slot;
      AtBOF = false;
      AtEOF = false;
      return true;
    }
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    Held.Release();
    if (!GetLinkedPage(Child, TPageRole::Child, Held.Page)) return false;
  }
}

TIndexTree::TCopiedLeaf TIndexTree::GetCopiedLeaf(TPage*& Page) {
  Page = nullptr;
  const std::int32_t Number = IndexPage->Number;
  if (Number < 1 || Number > Table()->GetPhysicalPagesUsed()) return TCopiedLeaf::Moved;
  Page = GetPage(Number);
  if (Page == nullptr) return TCopiedLeaf::Changed;
  // Still the revision the copy was taken from, checked then: the same keys.
  if (Page->GetRevision() == IndexPage->GetRevision() && IndexPageSlot >= 1 &&
      IndexPageSlot <= Page->GetNumberOfKeys())
    return TCopiedLeaf::Current;
  if (!PageFitsIndex(Page) || !IsLeafPage(Page->GetPageType()) || IndexPageSlot < 1 ||
      IndexPageSlot > Page->GetNumberOfKeys() ||
      CompareKeys(Page->GetKey(IndexPageSlot), GetKey(), KeyLength) != 0) {
    PutPage(std::exchange(Page, nullptr));
    return TCopiedLeaf::Moved;
  }
  return TCopiedLeaf::Current;
}

bool TIndexTree::FindFilterKeyInLeaf(const char* Key) {
  const char* Current = GetKey();
  if (Current == nullptr || GetPositionDeferred() || IndexPage->Number != CountedPage ||
      IndexPageSlot != CountedSlot || LogicalPosition != CountedPosition)
    return false;
  // Only a key the copy holds is looked for in its leaf: any other lies on
  // another leaf, and fetching this one would only cost a cache place.
  const std::int32_t OldSlot = IndexPageSlot;
  THeldPage Held(*this);
  Held.Slot = OldSlot;
  Held.Position = LogicalPosition - IndexPage->GetPageKeyCount(OldSlot);
  if (CompareKeys(Key, Current, KeyLength) != 0) {
    const TSlotFind Find = FindScan(IndexPage, Key, false);
    if (!Find.Found) return false;
    Held.Take(Find);
  }
  // The leaf must still hold the copy's key and record at the copy's slot,
  // and Key at its slot: then the copy is the leaf as the position took it
  // (changes by other cursors reposition at the read's start) and the
  // logical position of its keys counts on from the slot. Anything else,
  // another process's change included, is left to the descent.
  if (GetCopiedLeaf(Held.Page) != TCopiedLeaf::Current ||
      Held.Page->GetRecordNumber(OldSlot) != IndexPage->GetRecordNumber(OldSlot) ||
      Held.Slot > Held.Page->GetNumberOfKeys() ||
      CompareKeys(Held.Page->GetKey(Held.Slot), Key, KeyLength) != 0)
    return false;
  if (Held.Slot != OldSlot) TakePosition(Held);
  AtBOF = false;
  AtEOF = false;
  return true;
}

bool TIndexTree::FindFilterKey(const char* Key, bool& Changed) {
  Changed = false;
  // Walks through the keys of a small set take the same key again (a move
  // to the first record and a step back before it) or the next key on the
  // same leaf: the leaf the position stands on answers those.
  if (FindFilterKeyInLeaf(Key)) return true;
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, true);
  Changed = Start == TDescentStart::Restart;
  if (Start != TDescentStart::Descend) return false;
  Held.Position = 1;
  Held.Slot = 1;
  for (int Level = 1;; ++Level) {
    const TSlotFind Find = FindScan(Held.Page, Key, false);
    Held.Take(Find);
    if (IsLeafPage(Held.Page->GetPageType())) {
      if (!Find.Found) return false;
      TakePosition(Held);
      AtBOF = false;
      AtEOF = false;
      return true;
    }
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Held.Slot);
    Held.Release();
    if (!GetLinkedPage(Child, TPageRole::Child, Held.Page)) {
      Changed = true;
      return false;
    }
  }
}

// --- Logical record numbers -----------------------------------------------------------------

bool TIndexTree::GotoRecordNumberPass(std::int32_t N) {
  THeldPage Held(*this);
  const TDescentStart Start = StartDescent(Held.Page, false);
  if (Start != TDescentStart::Descend) return Start == TDescentStart::Reset;
  Held.Position = 1;
  Held.Slot = 1;
  bool Hit = false;
  AtEOF = false;
  for (int Level = 1;; ++Level) {
    Hit = GotoRecordScan(Held, N);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    if (Level >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
    const std::int32_t Child = Held.Page->GetRecordNumber(Held.Slot);
    Held.Release();
    if (!GetLinkedPage(Child, TPageRole::Child, Held.Page)) return false;
  }
  const bool Qualifies = !Filter.Active || InFilter(Held.Page, Held.Slot);
  if ((Hit || RelativePosition(Held.Position) >= N) && Qualifies) {
    TakePosition(Held);
    AtBOF = false;
    AtEOF = false;
    return true;
  }
  const TStepResult Step = StepForward(Held);
  if (Stepped(Step)) {
    TakePosition(Held);
    AtBOF = false;
    AtEOF = false;
    return true;
  }
  if (Step == TStepResult::Restart) return false;
  if (!Qualifies) {
    const TStepResult Back = StepBackward(Held);
    if (Back == TStepResult::Restart) return false;
    if (!Stepped(Back)) {
      ResetIndexPosition();
      return true;
    }
  }
  TakePosition(Held);
  AtBOF = false;
  AtEOF = true;
  return true;
}

void TIndexTree::GotoRecordNumber(std::int32_t N) {
  if (GetIsPhysicalNavigation()) {
    if (GetRecordCount() == 0) return;
    AtBOF = AtEOF = false;
    LogicalPosition = 0;
    PhysicalPosition = 0;
    std::int32_t Number = 0;
    if (N >= 1 && Filter.Bitmap.GetNextBitsSet(Number, N)) {
      PhysicalPosition = Number;
    } else if (N < 1) {
      AtBOF = true;
    } else {
      AtEOF = true;
    }
    return;
  }
  if (FilterKeyRoute != nullptr && FilterKeyRoute->GotoRecordNumber(N)) return;
  GotoFirstIndexPosition();
  if (AtBOF && AtEOF) return;  // nothing to stand on
  // Logical positions are counted below.
  EstablishPosition();
  if (NoKeyStatistics) {
    // Without key counts in the branches, logical positions mean nothing:
    // the record number is reached by stepping from the first key.
    if (N < 1) {
      AtBOF = true;
      AtEOF = false;
    } else if (N > 1) {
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
  EstablishPosition();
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

void TIndexTree::GotoPhysicalRecordNumber(std::int32_t N) {
  if (!GetIsPhysicalNavigation() || N == 0) return;
  AtBOF = AtEOF = false;
  LogicalPosition = 0;
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  if (N < 0) N = 1;
  if (N > Used) N = Used;
  PhysicalPosition = N;
  VerifyPhysicalRecordPosition();
}

void TIndexTree::VerifyPhysicalRecordPosition() {
  if (GetRecordCount() == 0) {
    ResetIndexPosition();
    return;
  }
  std::int32_t Number = PhysicalPosition - 1;
  if (Filter.Bitmap.GetNextBitsSet(Number, 1)) {
    PhysicalPosition = Number;
    return;
  }
  Number = PhysicalPosition;
  if (Filter.Bitmap.GetPreviousBitsSet(Number, 1)) {
    PhysicalPosition = Number;
    return;
  }
  ResetIndexPosition();
}

// --- Skipping keys --------------------------------------------------------------------------

bool TIndexTree::StepWithinCopy(std::int32_t N) {
  const std::int32_t From = IndexPageSlot;
  const std::int32_t Keys = IndexPage->GetNumberOfKeys();
  if (GetPositionDeferred() || From < 1 || From > Keys || !IsLeafPage(IndexPage->GetPageType()))
    return false;
  std::int32_t Slot = From + N;
  const bool Guarded = KeyRange.Active || Filter.Active;
  // Without range or filters every key is one of the set: the neighbour,
  // when the leaf has it.
  if (!Guarded && (Slot < 1 || Slot > Keys)) return false;
  if (!CachedAtRevision(IndexPage->Number, IndexPage->GetRevision())) return false;
  // The copy holds the leaf's keys as they stand: the walk a guarded step
  // makes on the leaf finds the same key on the copy.
  if (Guarded) {
    Slot = From;
    if (WalkPage(N > 0 ? TDirection::Forward : TDirection::Backward,
                 {.InRange = KeyRange.Active, .Filtered = Filter.Active}, IndexPage,
                 Slot) != TPageWalk::Found)
      return false;
  }
  TakeCopySlot(Slot, LogicalPosition + (Slot - From));
  AtBOF = false;
  AtEOF = false;
  return true;
}

bool TIndexTree::SkipIndexKeysPass(std::int32_t N) {
  if ((N == 1 || N == -1) && StepWithinCopy(N)) return true;
  THeldPage Held(*this);
  const TCopiedLeaf Leaf = GetCopiedLeaf(Held.Page);
  if (Leaf == TCopiedLeaf::Changed) return false;
  if (Leaf == TCopiedLeaf::Moved) {
    // The page of the copy no longer holds the copy's key at its slot (the
    // tree changed under the copy): find the key again and step from there.
    std::vector<char> Key(GetKey(), GetKey() + KeyLength);
    bool Found = false;
    while (!FindIndexKeyPass(Key.data(), true, Found)) {
    }
    if (AtBOF && AtEOF) return true;
    Held.Page = GetPage(IndexPage->Number);
    if (Held.Page == nullptr) return false;
    CheckPageHasKeys(Held.Page);
  }
  Held.Slot = IndexPageSlot;
  if (Held.Slot > Held.Page->GetNumberOfKeys()) Held.Slot = Held.Page->GetNumberOfKeys();
  if (Held.Slot < 1) Held.Slot = 1;
  Held.Position = LogicalPosition;
  if (!KeyRange.Active && !Filter.Active) {
    // Without range or filters every key is one of the set: a walk that
    // stays on the leaf (a result read back whole) lands N slots on, where
    // the steps below would take it one at a time.
    const std::int64_t Target = std::int64_t{Held.Slot} + N;
    if (Target >= 1 && Target <= Held.Page->GetNumberOfKeys()) {
      Held.Slot = static_cast<std::int32_t>(Target);
      Held.Position += N;
      TakePosition(Held);
      AtBOF = false;
      AtEOF = false;
      return true;
    }
  }
  const bool Forward = N > 0;
  const std::int32_t Steps = Forward ? N : -N;
  for (std::int32_t i = 0; i < Steps; ++i) {
    const TStepResult Step = Forward ? StepForward(Held) : StepBackward(Held);
    if (Step == TStepResult::Restart) return false;
    if (Stepped(Step)) continue;
    // Stopped at an end: stay on the last key reached.
    if (Filter.Active && !InFilter(Held.Page, Held.Slot)) {
      const TStepResult Back = Forward ? StepBackward(Held) : StepForward(Held);
      if (Back == TStepResult::Restart) return false;
      if (!Stepped(Back)) {
        ResetIndexPosition();
        return true;
      }
    }
    TakePosition(Held);
    AtEOF = Forward;
    AtBOF = !Forward;
    return true;
  }
  TakePosition(Held);
  AtBOF = false;
  AtEOF = false;
  return true;
}

void TIndexTree::SkipIndexKeys(std::int32_t N) {
  if (N == 0) return;
  if (GetIsPhysicalNavigation()) {
    std::int32_t Number = PhysicalPosition;
    if (N > 0) {
      if (Filter.Bitmap.GetNextBitsSet(Number, N)) {
        PhysicalPosition = Number;
        AtBOF = AtEOF = false;
      } else {
        AtEOF = true;
        AtBOF = false;
      }
    } else if (Filter.Bitmap.GetPreviousBitsSet(Number, -N)) {
      PhysicalPosition = Number;
      AtBOF = AtEOF = false;
    } else {
      AtBOF = true;
      AtEOF = false;
    }
    return;
  }
  if (FilterKeyRoute != nullptr && FilterKeyRoute->SkipKeys(N)) return;
  // The walk steps from the position's place in the index.
  EstablishPosition();
  if (GetKey() == nullptr) {
    // Not on a key: enter the index from the end the step comes from.
    if (N > 0) {
      GotoFirstIndexPosition();
      --N;
    } else {
      GotoLastIndexPosition();
      ++N;
    }
    if (GetKey() == nullptr || N == 0) return;
    EstablishPosition();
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

void TIndexTree::VerifyRecordPosition() {
  if (GetRecordCount() == 0 || GetKey() == nullptr) {
    ResetIndexPosition();
    return;
  }
  std::vector<char> Key(GetKey(), GetKey() + KeyLength);
  FindIndexKey(Key.data(), true, true);
}

}  // namespace vorlex
