// Removing keys from an index's B-tree: the descent that records the path
// and uncounts the key in every branch entry it passes, the removal from the
// leaf, the removal of emptied pages, the rebalancing or merging of branch
// pages that fall below half full, the collapse of a root with one entry,
// and the return of freed pages to the free chain.
#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TIndexTree::RemoveIndexKey(const char* Key) {
  if (!SearchIndexKeys(Key)) RaiseIndexCorrupt();
  BeginIndexKeyDelete(Key);
}

void TIndexTree::BeginIndexKeyDelete(const char* Key) {
  const std::int32_t Root = GetRootPageNumber();
  if (Root == 0) RaiseIndexCorrupt();
  CurIndexLevel = 1;
  ClearIndexKeyCounters();
  ClearParentNumbers();
  THeldPage Held(*this);
  TakeWritePage(Root, TPageRole::Root, Held.Page);
  for (;;) {
    const std::int32_t Slot = DeleteScan(Held.Page, Key);
    SetIndexKeyCounter(Slot);
    if (IsLeafPage(Held.Page->GetPageType())) break;
    Held.Page->DecLowerKeyCount(Slot);
    const std::int32_t Child = Held.Page->GetRecordNumber(Slot);
    const std::int32_t Parent = Held.Page->Number;
    Held.Release();
    IncCurIndexLevel();
    SetParentNumber(Parent);
    TakeWritePage(Child, TPageRole::Child, Held.Page);
  }
  DeleteIndexKey(Held.Page);
}

// Unlinks Page from its neighbours on the level and clears its links.
void TIndexTree::UnlinkPage(TPage* Page) {
  const std::int32_t Left = Page->GetLeftNumber();
  const std::int32_t Right = Page->GetRightNumber();
  if (Right != 0) {
    THeldPage Neighbour(*this);
    TakeWritePage(Right, SiblingRole(Page), Neighbour.Page);
    Neighbour.Page->SetLeftNumber(Left);
  }
  if (Left != 0) {
    THeldPage Neighbour(*this);
    TakeWritePage(Left, SiblingRole(Page), Neighbour.Page);
    Neighbour.Page->SetRightNumber(Right);
  }
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
}

void TIndexTree::DeleteIndexKey(TPage* Page) {
  std::int32_t Slot = GetIndexKeyCounter();
  if (Slot < 1) Slot = 1;
  Page->CalculateCompressedSize(Slot, false);
  Page->DeleteKey(Slot);
  SetIndexKeyCounter(Slot);
  const int Keys = Page->GetNumberOfKeys();
  if (Keys > 0) UpdateUpperIndexKeys(Page, Page->GetKey(Slot));

  const std::int32_t ParentNumber = GetParentNumber();
  const bool HasParent = CurIndexLevel > 1 && ParentNumber != 0;

  if (IsLeafPage(Page->GetPageType())) {
    // A leaf that still has keys stays, however few.
    if (Keys > 0) return;
    if (!HasParent) {
      Page->SetLeftNumber(0);
      Page->SetRightNumber(0);
      SetNextFreePage(Page);
      SetRootPageNumber(0);
      return;
    }
    const int Level = CurIndexLevel;
    THeldPage Parent(*this);
    TakeWritePage(ParentNumber, TPageRole::Parent, Parent.Page);
    DecCurIndexLevel();
    UnlinkPage(Page);
    SetNextFreePage(Page);
    DeleteIndexKey(Parent.Page);
    CurIndexLevel = Level;
    return;
  }

  if (!HasParent) {
    // The root: with one entry left its child takes its place (repeatedly,
    // when the child is a branch with one entry itself).
    if (Keys != 1) return;
    std::int32_t ChildNumber = Page->GetRecordNumber(1);
    Page->SetLeftNumber(0);
    Page->SetRightNumber(0);
    SetNextFreePage(Page);
    for (;;) {
      THeldPage Child(*this);
      TakeWritePage(ChildNumber, TPageRole::Child, Child.Page);
      const bool Leaf = IsLeafPage(Child.Page->GetPageType());
      Child.Page->SetPageType(Leaf ? PageRootLeaf : PageRootBranch);
      Child.Page->SetLeftNumber(0);
      Child.Page->SetRightNumber(0);
      Child.Page->RecalculateTotalCompressedSize();
      SetRootPageNumber(ChildNumber);
      if (Leaf || Child.Page->GetNumberOfKeys() != 1) return;
      ChildNumber = Child.Page->GetRecordNumber(1);
      SetNextFreePage(Child.Page);
    }
  }

  const int Maximum = Page->GetMaximumKeys();
  if (Keys >= Maximum / 2 && Keys > 0) return;
  // Two small pages merge when their keys fit below this limit; when the
  // threshold is one key, only into a page that holds at most one.
  const int MergeLimit = Maximum / 2 <= 1 ? 2 : Maximum;
  const int Level = CurIndexLevel;
  THeldPage Parent(*this);
  TakeWritePage(ParentNumber, TPageRole::Parent, Parent.Page);
  DecCurIndexLevel();
  std::int32_t P = GetIndexKeyCounter();
  if (P == 0) {
    P = 1;
    SetIndexKeyCounter(1);
  }
  const int N = Parent.Page->GetNumberOfKeys();
  if (N == 1) {
    // The only child of its parent has no sibling under that parent to
    // share keys with; an emptied one is removed like an empty leaf.
    if (Keys == 0) {
      UnlinkPage(Page);
      SetNextFreePage(Page);
      DeleteIndexKey(Parent.Page);
    }
    CurIndexLevel = Level;
    return;
  }
  if (P == N || P > 1) {
    if (Page->GetLeftNumber() == 0) RaiseIndexCorrupt();
    THeldPage Left(*this);
    TakeWritePage(Page->GetLeftNumber(), SiblingRole(Page), Left.Page);
    if (Keys + Left.Page->GetNumberOfKeys() < MergeLimit) {
      MergeLeftPage(Page, Left.Page);
      SetNextFreePage(Page);
      Parent.Page->SetLowerKeyCount(P - 1, KeyTotal(Left.Page));
      Left.Release();
      DeleteIndexKey(Parent.Page);
    } else {
      BalanceLeftPage(Page, Left.Page);
      Parent.Page->UpdateKey(Page->GetKey(1), P);
      Parent.Page->SetLowerKeyCount(P, KeyTotal(Page));
      Parent.Page->SetLowerKeyCount(P - 1, KeyTotal(Left.Page));
    }
  } else {
    if (Page->GetRightNumber() == 0) RaiseIndexCorrupt();
    THeldPage Right(*this);
    TakeWritePage(Page->GetRightNumber(), SiblingRole(Page), Right.Page);
    if (Keys + Right.Page->GetNumberOfKeys() < MergeLimit) {
      MergeRightPage(Page, Right.Page);
      SetNextFreePage(Page);
      Parent.Page->UpdateKey(Right.Page->GetKey(1), P + 1);
      Parent.Page->SetLowerKeyCount(P + 1, KeyTotal(Right.Page));
      Right.Release();
      DeleteIndexKey(Parent.Page);
    } else {
      BalanceRightPage(Page, Right.Page);
      if (Keys == 0) {
        // An emptied page took the right page's first keys: its entry (the
        // parent's first) and the entries above it get its new lowest key.
        Parent.Page->UpdateKey(Page->GetKey(1), P);
        UpdateUpperIndexKeys(Parent.Page, Page->GetKey(1));
      }
      Parent.Page->SetLowerKeyCount(P, KeyTotal(Page));
      Parent.Page->UpdateKey(Right.Page->GetKey(1), P + 1);
      Parent.Page->SetLowerKeyCount(P + 1, KeyTotal(Right.Page));
    }
  }
  CurIndexLevel = Level;
}

void TIndexTree::BalanceLeftPage(TPage* Page, TPage* Left) {
  const int L = Left->GetNumberOfKeys();
  const int T = L + Page->GetNumberOfKeys();
  const int LeftKeeps = T - T / 2;
  if (L > LeftKeeps)
    MoveSlots(Left, LeftKeeps + 1, L - LeftKeeps, Page, 0);
  else if (L < LeftKeeps)
    MoveSlots(Page, 1, LeftKeeps - L, Left, L);
  Page->Modified = true;
  Left->Modified = true;
}

void TIndexTree::BalanceRightPage(TPage* Page, TPage* Right) {
  const int P = Page->GetNumberOfKeys();
  const int T = P + Right->GetNumberOfKeys();
  const int PageKeeps = T / 2;
  if (P > PageKeeps)
    MoveSlots(Page, PageKeeps + 1, P - PageKeeps, Right, 0);
  else if (P < PageKeeps)
    MoveSlots(Right, 1, PageKeeps - P, Page, P);
  Page->Modified = true;
  Right->Modified = true;
}

void TIndexTree::MergeLeftPage(TPage* Page, TPage* Left) {
  MoveSlots(Page, 1, Page->GetNumberOfKeys(), Left, Left->GetNumberOfKeys());
  const std::int32_t Right = Page->GetRightNumber();
  Left->SetRightNumber(Right);
  if (Right != 0) {
    THeldPage Neighbour(*this);
    TakeWritePage(Right, SiblingRole(Page), Neighbour.Page);
    Neighbour.Page->SetLeftNumber(Left->Number);
  }
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
  Left->Modified = true;
  Page->Modified = true;
}

void TIndexTree::MergeRightPage(TPage* Page, TPage* Right) {
  MoveSlots(Page, 1, Page->GetNumberOfKeys(), Right, 0);
  const std::int32_t Left = Page->GetLeftNumber();
  Right->SetLeftNumber(Left);
  if (Left != 0) {
    THeldPage Neighbour(*this);
    TakeWritePage(Left, SiblingRole(Page), Neighbour.Page);
    Neighbour.Page->SetRightNumber(Right->Number);
  }
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
  Right->Modified = true;
  Page->Modified = true;
}

}  // namespace vorlex
