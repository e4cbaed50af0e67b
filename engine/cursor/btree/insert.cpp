// Adding keys to an index's B-tree: the descent that records the path and
// counts the new key in every branch entry it passes, the insertion into the
// leaf, splits carried up to a new root, and the upkeep of the branch keys
// (each the lowest key of its child's subtree).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TIndexTree::RaiseKeyViolationError() {
  RaiseEngineError(VORLEX_KEYVIOL, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                    .TableName = Identity.GetProperTableName(),
                                    .IndexName = IndexName.empty() ? "Primary" : IndexName});
}

void TIndexTree::AddIndexKey(const char* Key, std::int32_t Record) {
  if (InsertPath.Levels > 0) {
    // The held path is given back however the insert ends.
    struct TGiveBack {
      TIndexTree& Tree;
      ~TGiveBack() { Tree.ReleaseInsertPath(); }
    } GiveBack{*this};
    // A path proved from the kept road is that road, taken now: nothing
    // handed out since the check, so each page stands as the check read it.
    const bool FromRoad = InsertPath.Held < InsertPath.Levels;
    const bool Leads = FromRoad ? InsertPath.IndexPos == IndexPos &&
                                      (Key == InsertPath.Key.data() ||
                                       std::equal(Key, Key + KeyLength, InsertPath.Key.begin())) &&
                                      TakeHeldPath()
                                : InsertPathLeads(Key);
    if (Leads) {
      const TIndexFile& File = *Table()->GetIndexFile();
      const std::uint64_t Before = File.HandOutCount();
      InsertAlongPath(Key, Record);
      // Kept only when no split or branch key took another page: the held
      // pages are then the whole of what changed.
      if (File.HandOutCount() == Before) {
        if (!FromRoad) {
          Road.Table = Table();
          Road.IndexPos = InsertPath.IndexPos;
          Road.Levels = InsertPath.Levels;
          for (int Level = 0; Level < InsertPath.Levels; ++Level) {
            TPage* Page = InsertPath.Pages[static_cast<std::size_t>(Level)];
            Road.Pages[static_cast<std::size_t>(Level)] = Page;
            Road.Numbers[static_cast<std::size_t>(Level)] = Page->Number;
          }
        }
        Road.HandOuts = Before;
        Road.CachedBuffers = File.CacheCount();
      }
      return;
    }
  }
  BeginIndexKeyInsert(Key, Record);
}

int TIndexTree::TrustedRoadLevels() const {
  const TDataTable* Current = Table();
  if (Road.Levels == 0 || Road.IndexPos != IndexPos || Road.Table != Current ||
      Road.HandOuts != Current->GetIndexPageHandOuts())
    return 0;
  return Road.Levels;
}

bool TIndexTree::TakeRoadPage(int& RoadLevels, int Level, std::int32_t Number, TPageRole Role,
                              TPage*& Page) {
  const auto At = static_cast<std::size_t>(Level);
  if (Level < RoadLevels) {
    // Each level taken from the road before this one counted one hand-out.
    if (Road.Numbers[At] == Number) {
      Page = static_cast<TPage*>(Table()->GetIndexFile()->PinBuffer(
          Road.Pages[At], Number, Road.HandOuts + static_cast<std::uint64_t>(Level),
          Road.CachedBuffers));
      if (Page != nullptr) return true;
    }
    RoadLevels = Level;
  }
  return GetLinkedPage(Number, Role, Page);
}

// RoadProvesAppend and TakeHeldPath are in line with their one caller
// each: a run of appends passes both once for every row.
inline bool TIndexTree::RoadProvesAppend(const char* Key) {
  const int Levels = TrustedRoadLevels();
  if (Levels == 0) return false;
  // While neither the hand-out count nor the number of cached buffers moved
  // since the last insert kept the road, each road page lives in its buffer
  // as that insert left it, and may be read without taking it.
  const std::int32_t Cached = Table()->GetIndexFile()->CacheCount();
  if (Cached != Road.CachedBuffers || GetRootPageNumber() != Road.Numbers[0]) return false;
  // Each branch key is the lowest key below its entry, so the last key of
  // the leaf without a right neighbour is the largest of the index: a key
  // above it is new. The branches are proved as the insert takes them.
  const auto Leaf = static_cast<std::size_t>(Levels - 1);
  TPage* Page = Road.Pages[Leaf];
  const std::int32_t Keys = Page->GetNumberOfKeys();
  if (Page->Number != Road.Numbers[Leaf] || Keys == 0 || !IsLeafPage(Page->GetPageType()) ||
      Page->GetRightNumber() != 0 || CompareWholeKeys(Key, Page->GetKey(Keys)) <= 0)
    return false;
  InsertPath.IndexPos = IndexPos;
  InsertPath.Levels = Levels;
  InsertPath.Held = 0;
  std::memcpy(InsertPath.Key.data(), Key, KeyLength);
  InsertPath.HandOuts = Road.HandOuts;
  InsertPath.CachedBuffers = Cached;
  return true;
}

inline bool TIndexTree::TakeHeldPath() {
  TIndexFile& File = *Table()->GetIndexFile();
  // Each road page is taken by its number at the count and cache size the
  // check left, and looked at only once taken: PinBuffer refuses a page
  // without looking at it when the cache moved since (and may have freed
  // it). The insert descent of a key above every key takes the last entry
  // of each page: each branch of the road must lead on to the next road page
  // through its last entry, or the descent is left to the root.
  const int Leaf = InsertPath.Levels - 1;
  for (int Level = 0; Level <= Leaf; ++Level) {
    const auto At = static_cast<std::size_t>(Level);
    TPage* Page = static_cast<TPage*>(File.PinBuffer(
        Road.Pages[At], Road.Numbers[At], InsertPath.HandOuts + static_cast<std::uint64_t>(Level),
        InsertPath.CachedBuffers));
    if (Page == nullptr) {
      ReleaseInsertPath();
      return false;
    }
    InsertPath.Pages[At] = Page;
    InsertPath.Held = Level + 1;
    const std::int32_t Keys = Page->GetNumberOfKeys();
    InsertPath.Slots[At] = Keys;
    if (Level < Leaf && (Keys == 0 || !IsBranchPage(Page->GetPageType()) ||
                         Page->GetRecordNumber(Keys) != Road.Numbers[At + 1])) {
      ReleaseInsertPath();
      return false;
    }
  }
  // The count as a check that took the pages itself would have left it.
  InsertPath.HandOuts += static_cast<std::uint64_t>(InsertPath.Levels);
  return true;
}

bool TIndexTree::CheckKeyBeforeInsert(const char* Key) {
  ReleaseInsertPath();
  if (RoadProvesAppend(Key)) return false;
  // The kept road serves the first descent only: a restart follows another
  // process's change. Taken, it is the held path's to keep again.
  int RoadLevels = TrustedRoadLevels();
  Road.Levels = 0;
  try {
    for (;;) {
      const std::int32_t RootNumber = GetRootPageNumber();
      if (RootNumber == 0) return false;
      TPage* Root = nullptr;
      if (!TakeRoadPage(RoadLevels, 0, RootNumber, TPageRole::Root, Root)) {
        RoadLevels = 0;
        continue;
      }
      InsertPath.IndexPos = IndexPos;
      InsertPath.Pages[0] = Root;
      InsertPath.Levels = 1;
      InsertPath.Held = 1;
      bool Restart = false;
      // Whether the leaf holds Key already.
      bool Present = false;
      for (;;) {
        TPage* Page = InsertPath.Pages[static_cast<std::size_t>(InsertPath.Levels - 1)];
        const TSlotFind Find = InsertScan(Page, Key);
        const std::int32_t Slot = Find.Slot;
        Present = Find.Found;
        InsertPath.Slots[static_cast<std::size_t>(InsertPath.Levels - 1)] = Slot;
        if (IsLeafPage(Page->GetPageType())) break;
        if (InsertPath.Levels >= MaxIndexLevels) RaiseIndexCorrupt();  // a loop in a damaged file
        TPage* Child = nullptr;
        if (!TakeRoadPage(RoadLevels, InsertPath.Levels,
                          Page->GetRecordNumber(Slot == 0 ? 1 : Slot), TPageRole::Child, Child)) {
          Restart = true;
          break;
        }
        InsertPath.Pages[static_cast<std::size_t>(InsertPath.Levels++)] = Child;
        InsertPath.Held = InsertPath.Levels;
      }
      if (Restart) {
        ReleaseInsertPath();
        RoadLevels = 0;
        continue;
      }
      if (Present) {
        ReleaseInsertPath();
        return true;
      }
      std::copy(Key, Key + KeyLength, InsertPath.Key.begin());
      InsertPath.HandOuts = Table()->GetIndexPageHandOuts();
      return false;
    }
  } catch (...) {
    ReleaseInsertPath();
    throw;
  }
}

void TIndexTree::ReleaseInsertPath() {
  // Straight to the index file: every append gives its path back.
  if (InsertPath.Held > 0) {
    TIndexFile& File = *Table()->GetIndexFile();
    for (int Level = 0; Level < InsertPath.Held; ++Level)
      File.PutBuffer(InsertPath.Pages[static_cast<std::size_t>(Level)]);
  }
  InsertPath.Levels = 0;
  InsertPath.Held = 0;
  InsertPath.IndexPos = NoIndexPosition;
}

bool TIndexTree::InsertPathLeads(const char* Key) {
  // The held key itself (HeldInsertKey) needs no comparison.
  if (InsertPath.IndexPos != IndexPos || GetRootPageNumber() != InsertPath.Pages[0]->Number ||
      (Key != InsertPath.Key.data() && !std::equal(Key, Key + KeyLength, InsertPath.Key.begin())))
    return false;
  if (Table()->GetIndexPageHandOuts() == InsertPath.HandOuts) return true;
  for (int Level = 0; Level < InsertPath.Levels; ++Level) {
    TPage* Page = InsertPath.Pages[static_cast<std::size_t>(Level)];
    const bool Leaf = Level + 1 == InsertPath.Levels;
    if (!PageServes(Page, Level == 0 ? TPageRole::Root : TPageRole::Child) ||
        IsLeafPage(Page->GetPageType()) != Leaf)
      return false;
    // The insert descent's slot on a page of ordered keys: the key there
    // lies below Key and the next one above it (an equal key sends the
    // insert the long way).
    const std::int32_t Slot = InsertPath.Slots[static_cast<std::size_t>(Level)];
    const std::int32_t Keys = Page->GetNumberOfKeys();
    if (Slot < 0 || Slot > Keys) return false;
    if (Slot >= 1 && CompareKeys(Key, Page->GetKey(Slot), KeyLength) <= 0) return false;
    if (Slot < Keys && CompareKeys(Key, Page->GetKey(Slot + 1), KeyLength) >= 0) return false;
    if (!Leaf && Page->GetRecordNumber(Slot == 0 ? 1 : Slot) !=
                     InsertPath.Pages[static_cast<std::size_t>(Level + 1)]->Number)
      return false;
  }
  return true;
}

void TIndexTree::InsertAlongPath(const char* Key, std::int32_t Record) {
  // The level bookkeeping as the descent leaves it, written level by level
  // at once: each level's counter is its slot, and each level below the
  // root has the page above it as its parent. The check that held the path
  // kept it within MaxIndexLevels.
  const int Leaf = InsertPath.Levels - 1;
  ParentNumbers[0] = 0;
  for (int Level = 0; Level < Leaf; ++Level) {
    const auto At = static_cast<std::size_t>(Level);
    TPage* Page = InsertPath.Pages[At];
    const std::int32_t Slot = InsertPath.Slots[At];
    IndexKeyCounters[At] = Slot;
    Page->IncLowerKeyCount(Slot == 0 ? 1 : Slot);
    ParentNumbers[At + 1] = Page->Number;
  }
  const auto LeafAt = static_cast<std::size_t>(Leaf);
  IndexKeyCounters[LeafAt] = InsertPath.Slots[LeafAt];
  CurIndexLevel = InsertPath.Levels;
  InsertIndexKey(InsertPath.Pages[LeafAt], Key, 0, Record);
}

void TIndexTree::UpdateIndexKey(const char* OldKey, const char* NewKey, std::int32_t Record) {
  RemoveIndexKey(OldKey);
  BeginIndexKeyInsert(NewKey, Record);
}

void TIndexTree::BeginIndexKeyInsert(const char* Key, std::int32_t Record) {
  const std::int32_t Root = GetRootPageNumber();
  THeldPage Held(*this);
  if (Root == 0) {
    Held.Page = GetNextFreePage();
    Held.Page->SetPageType(PageRootLeaf);
    std::int32_t Slot = 0;
    Held.Page->InsertKey(Key, Slot);
    Held.Page->SetRecordNumber(Slot, Record);
    Held.Page->CalculateCompressedSize(Slot, true);
    SetRootPageNumber(Held.Page->Number);
    return;
  }
  CurIndexLevel = 1;
  ClearIndexKeyCounters();
  ClearParentNumbers();
  TakeWritePage(Root, TPageRole::Root, Held.Page);
  for (;;) {
    const std::int32_t Slot = InsertScan(Held.Page, Key).Slot;
    SetIndexKeyCounter(Slot);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    const std::int32_t Entry = Slot == 0 ? 1 : Slot;
    Held.Page->IncLowerKeyCount(Entry);
    const std::int32_t Child = Held.Page->GetRecordNumber(Entry);
    const std::int32_t Parent = Held.Page->Number;
    Held.Release();
    IncCurIndexLevel();
    SetParentNumber(Parent);
    TakeWritePage(Child, TPageRole::Child, Held.Page);
  }
  InsertIndexKey(Held.Page, Key, 0, Record);
}

void TIndexTree::InsertIndexKey(TPage* Page, const char* Key, std::int32_t Count,
                                std::int32_t Target) {
  std::int32_t Slot = GetIndexKeyCounter();
  Page->InsertEntry(Key, Slot, Target, Count);
  SetIndexKeyCounter(Slot);
  // Only a new first key of a page below the root changes a branch key.
  if (Slot == 1 && CurIndexLevel > 1) UpdateUpperIndexKeys(Page, Key);
  if (!Page->PageDataOverflowed()) return;

  const bool WasRoot = Page->GetPageType() == PageRootBranch || Page->GetPageType() == PageRootLeaf;
  THeldPage NewPage(*this);
  NewPage.Page = GetNextFreePage();
  SplitPage(Page, NewPage.Page);
  if (WasRoot) {
    if (CurIndexLevel != 1)
      RaiseEngineError(VORLEX_TABLEFULL, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                          .TableName = Identity.GetProperTableName()});
    THeldPage Root(*this);
    Root.Page = GetNextFreePage();
    Root.Page->SetPageType(PageRootBranch);
    std::int32_t At = 0;
    Root.Page->InsertKey(Page->GetKey(1), At);
    Root.Page->SetRecordNumber(At, Page->Number);
    Root.Page->SetLowerKeyCount(At, KeyTotal(Page));
    Root.Page->InsertKey(NewPage.Page->GetKey(1), At);
    Root.Page->SetRecordNumber(At, NewPage.Page->Number);
    Root.Page->SetLowerKeyCount(At, KeyTotal(NewPage.Page));
    Root.Page->RecalculateTotalCompressedSize();
    SetRootPageNumber(Root.Page->Number);
    SetIndexKeyCounter(2);
    return;
  }
  const std::int32_t ParentNumber = GetParentNumber();
  if (ParentNumber == 0) RaiseIndexCorrupt();
  const int Level = CurIndexLevel;
  THeldPage Parent(*this);
  TakeWritePage(ParentNumber, TPageRole::Parent, Parent.Page);
  DecCurIndexLevel();
  if (GetIndexKeyCounter() == 0) SetIndexKeyCounter(1);
  Parent.Page->SetLowerKeyCount(GetIndexKeyCounter(), KeyTotal(Page));
  const std::vector<char> NewKey(NewPage.Page->GetKey(1), NewPage.Page->GetKey(1) + KeyLength);
  const std::int32_t NewNumber = NewPage.Page->Number;
  const std::int32_t NewTotal = KeyTotal(NewPage.Page);
  NewPage.Release();
  InsertIndexKey(Parent.Page, NewKey.data(), NewTotal, NewNumber);
  CurIndexLevel = Level;
}

void TIndexTree::SplitPage(TPage* Page, TPage* NewPage) {
  const int N = Page->GetNumberOfKeys();
  const bool Branch = IsBranchPage(Page->GetPageType());
  Page->SetPageType(Branch ? PageBranch : PageLeaf);
  NewPage->SetPageType(Branch ? PageBranch : PageLeaf);
  MoveSlots(Page, N - N / 2 + 1, N / 2, NewPage, 0);

  const std::int32_t Right = Page->GetRightNumber();
  if (Right != 0) {
    THeldPage RightPage(*this);
    TakeWritePage(Right, SiblingRole(Page), RightPage.Page);
    RightPage.Page->SetLeftNumber(NewPage->Number);
    NewPage->SetRightNumber(Right);
  }
  Page->SetRightNumber(NewPage->Number);
  NewPage->SetLeftNumber(Page->Number);
  Page->Modified = true;
  NewPage->Modified = true;

  if (IsCompressedLeaf(Page->Format, Page->GetPageType())) {
    // Each side keeps at least one key: at the largest key sizes only two
    // keys fit, and an overflowing three-key page splits two and one.
    const int Room = Page->GetPageBufferSize();
    if (Page->GetCompressedSize() > Room) {
      while (Page->GetCompressedSize() > Room && Page->GetNumberOfKeys() > 1)
        MoveSlots(Page, Page->GetNumberOfKeys(), 1, NewPage, 0);
    } else {
      while (NewPage->GetCompressedSize() > Room && NewPage->GetNumberOfKeys() > 1)
        MoveSlots(NewPage, 1, 1, Page, Page->GetNumberOfKeys());
    }
    if (Page->GetCompressedSize() > Room || NewPage->GetCompressedSize() > Room)
      RaiseIndexCorrupt();
  }
}

void TIndexTree::UpdateUpperIndexKeys(TPage* /*Page*/, const char* Key) {
  const int Level = CurIndexLevel;
  while (CurIndexLevel > 1 && GetParentNumber() != 0 && GetIndexKeyCounter() == 1) {
    THeldPage Parent(*this);
    TakeWritePage(GetParentNumber(), TPageRole::Parent, Parent.Page);
    DecCurIndexLevel();
    if (GetIndexKeyCounter() == 0) SetIndexKeyCounter(1);
    Parent.Page->UpdateKey(Key, GetIndexKeyCounter());
  }
  CurIndexLevel = Level;
}

}  // namespace vorlex
