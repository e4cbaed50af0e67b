// Access to the pages of the cursor's current index through its table, the
// level bookkeeping of insert and delete descents, and the chain of free
// pages that all indexes of the file share.
#include <algorithm>

#include "engine/cursor/btree/index_tree.h"
#include "engine/foundation/os/invariant.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

std::int32_t TIndexTree::GetRootPageNumber() {
  return Table()->GetRootPageNumber(IndexPos);
}

void TIndexTree::SetRootPageNumber(std::int32_t Value) {
  Table()->SetRootPageNumber(IndexPos, Value);
}

std::int32_t TIndexTree::GetDataRootPageNumber() {
  return Table()->GetDataRootPageNumber(FullTextIndexSlot);
}

void TIndexTree::SetDataRootPageNumber(std::int32_t Value) {
  Table()->SetDataRootPageNumber(FullTextIndexSlot, Value);
}

std::int32_t TIndexTree::GetNextFreePageNumber() {
  return Table()->GetNextFreePageNumber();
}

void TIndexTree::SetNextFreePageNumber(std::int32_t Value) {
  Table()->SetNextFreePageNumber(Value);
}

TPage* TIndexTree::GetPage(std::int32_t Number) {
  return Table()->GetPage(Identity.GetOwner(), IndexPos, Number);
}

TPage* TIndexTree::GetDataPage(std::int32_t Number) {
  return Table()->GetPage(Identity.GetOwner(), FullTextIndexSlot, Number);
}

void TIndexTree::PutPage(TPage* Page) {
  // Straight to the index file: every level of every descent gives a page
  // back.
  if (Page != nullptr) Table()->GetIndexFile()->PutBuffer(Page);
}

bool TIndexTree::PageFitsIndex(const TPage* Page) const {
  const TPageKeyFormat& Format = Page->Format;
  return Format.KeySize == PageFormat.KeySize && Format.Unique == PageFormat.Unique &&
         Format.NoKeyStatistics == PageFormat.NoKeyStatistics &&
         Format.Compression == PageFormat.Compression && Page->GetNumberOfKeys() > 0 &&
         !Page->PageDataOverflowed();
}

TIndexTree::TPageRole TIndexTree::SiblingRole(const TPage* Page) {
  return IsLeafPage(Page->GetPageType()) ? TPageRole::LeafSibling : TPageRole::BranchSibling;
}

bool TIndexTree::PageServes(const TPage* Page, TPageRole Role) const {
  if (!PageFitsIndex(Page)) return false;
  const std::uint8_t Type = Page->GetPageType();
  switch (Role) {
    case TPageRole::Root:
      return Type == PageRootBranch || Type == PageRootLeaf;
    case TPageRole::Parent:
      return Type == PageRootBranch || Type == PageBranch;
    case TPageRole::Child:
      return Type == PageBranch || Type == PageLeaf;
    case TPageRole::LeafSibling:
      return Type == PageLeaf;
    case TPageRole::BranchSibling:
      return Type == PageBranch;
  }
  return false;
}

bool TIndexTree::GetLinkedPage(std::int32_t Number, TPageRole Role, TPage*& Page) {
  Page = nullptr;
  if (Number < 1 || Number > Table()->GetPhysicalPagesUsed()) RaiseIndexCorrupt();
  Page = GetPage(Number);
  if (Page == nullptr) return false;
  if (!PageServes(Page, Role)) {
    PutPage(Page);
    RaiseIndexCorrupt();
  }
  return true;
}

TIndexTree::TRootFetch TIndexTree::GetRootPage() {
  TRootFetch Fetch;
  const std::int32_t Root = GetRootPageNumber();
  if (Root == 0) return Fetch;
  Fetch.Changed = !GetLinkedPage(Root, TPageRole::Root, Fetch.Page);
  VORLEX_ASSERT(Fetch.Changed == (Fetch.Page == nullptr), "a root fetch holds a page or restarts");
  return Fetch;
}

TPage* TIndexTree::GetDataRootPage() {
  TPage* Page = nullptr;
  for (;;) {
    const std::int32_t Root = GetDataRootPageNumber();
    if (Root == 0) return nullptr;
    Page = GetDataPage(Root);
    if (Page != nullptr) break;
  }
  if (Page->GetPageType() != PageFullTextData) {
    PutPage(Page);
    RaiseIndexCorrupt();
  }
  return Page;
}

TPage* TIndexTree::CreatePage() {
  return Table()->CreatePage(IndexPos);
}

void TIndexTree::FreePage(TPage* Page) {
  Table()->FreePage(Page);
}

void TIndexTree::TakeWritePage(std::int32_t Number, TPageRole Role, TPage*& Page) {
  if (GetLinkedPage(Number, Role, Page) || GetLinkedPage(Number, Role, Page)) return;
  RaiseIndexCorrupt();
}

// --- Level bookkeeping ----------------------------------------------------------

void TIndexTree::ClearIndexKeyCounters() {
  IndexKeyCounters.fill(0);
}

void TIndexTree::ClearParentNumbers() {
  ParentNumbers.fill(0);
}

void TIndexTree::IncCurIndexLevel() {
  if (CurIndexLevel >= MaxIndexLevels) RaiseIndexCorrupt();
  ++CurIndexLevel;
}

void TIndexTree::DecCurIndexLevel() {
  if (CurIndexLevel > 1) --CurIndexLevel;
}

// --- Free pages -------------------------------------------------------------------

// Takes the head of the free chain (or the page after the last, which the
// page cache appends) and makes it an empty page of Position's index.
TPage* TIndexTree::TakeFreePage(std::uint8_t Position) {
  const std::int32_t Number = GetNextFreePageNumber();
  const bool Appended = Number > Table()->GetPhysicalPagesUsed();
  // Inserts and deletes run under the write lock, so no change is reported.
  TPage* Page = Table()->GetPage(Identity.GetOwner(), Position, Number);
  if (Page == nullptr) {
    Page = Table()->GetPage(Identity.GetOwner(), Position, Number);
    if (Page == nullptr) return nullptr;
  }
  const std::int32_t Next = Appended ? 0 : Page->GetRightNumber();
  SetNextFreePageNumber(Next);
  Page->Initialize(Position);
  Page->Modified = true;
  return Page;
}

TPage* TIndexTree::GetNextFreePage() {
  TPage* Page = TakeFreePage(IndexPos);
  if (Page == nullptr) RaiseIndexCorrupt();
  return Page;
}

TPage* TIndexTree::GetNextFreeDataPage() {
  TPage* Page = TakeFreePage(FullTextIndexSlot);
  if (Page == nullptr) RaiseIndexCorrupt();
  return Page;
}

void TIndexTree::SetNextFreePage(TPage* Page) {
  const std::int32_t Head = GetNextFreePageNumber();
  // The chain is empty when its head is the page after the last.
  Page->SetRightNumber(Head > Table()->GetPhysicalPagesUsed() ? 0 : Head);
  Page->SetNumberOfKeys(0);
  Page->RecalculateTotalCompressedSize();
  Page->Modified = true;
  SetNextFreePageNumber(Page->Number);
}

}  // namespace vorlex
