// Access to the pages of the cursor's current index through its table, the
// level bookkeeping of insert and delete descents, and the chain of free
// pages that all indexes of the file share.
#include "engine/cursor/btree/index_tree.h"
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

bool TIndexTree::GetPage(std::int32_t Number, TPage*& Page) {
  Page = nullptr;
  if (!Table()->GetPage(Identity.GetOwner(), IndexPos, Number, Page)) {
    Page = nullptr;
    return false;
  }
  return true;
}

bool TIndexTree::GetDataPage(std::int32_t Number, TPage*& Page) {
  Page = nullptr;
  if (!Table()->GetPage(Identity.GetOwner(), FullTextIndexSlot, Number, Page)) {
    Page = nullptr;
    return false;
  }
  return true;
}

void TIndexTree::PutPage(TPage*& Page) {
  if (Page != nullptr) Table()->PutPage(Page);
  Page = nullptr;
}

bool TIndexTree::GetRootPage(TPage*& Page, bool& Changed) {
  Changed = false;
  Page = nullptr;
  const std::int32_t Root = GetRootPageNumber();
  if (Root == 0) return false;
  if (!GetPage(Root, Page)) {
    Changed = true;
    return false;
  }
  const std::uint8_t Type = Page->GetPageType();
  if ((Type != PageRootBranch && Type != PageRootLeaf) || Page->GetNumberOfKeys() == 0) {
    PutPage(Page);
    RaiseIndexCorrupt();
  }
  return true;
}

bool TIndexTree::GetDataRootPage(TPage*& Page) {
  Page = nullptr;
  for (;;) {
    const std::int32_t Root = GetDataRootPageNumber();
    if (Root == 0) return false;
    if (GetDataPage(Root, Page)) break;
  }
  if (Page->GetPageType() != PageFullTextData) {
    PutPage(Page);
    RaiseIndexCorrupt();
  }
  return true;
}

TPage* TIndexTree::CreatePage() {
  return Table()->CreatePage(IndexPos);
}

void TIndexTree::FreePage(TPage*& Page) {
  Table()->FreePage(Page);
}

void TIndexTree::TakeWritePage(std::int32_t Number, TPage*& Page) {
  if (Number >= 1 && (GetPage(Number, Page) || GetPage(Number, Page))) return;
  RaiseIndexCorrupt();
}

// --- Level bookkeeping ----------------------------------------------------------

std::int32_t TIndexTree::GetIndexKeyCounter() const {
  return IndexKeyCounters[static_cast<std::size_t>(CurIndexLevel - 1)];
}

void TIndexTree::SetIndexKeyCounter(std::int32_t Value) {
  IndexKeyCounters[static_cast<std::size_t>(CurIndexLevel - 1)] = Value;
}

void TIndexTree::ClearIndexKeyCounters() {
  IndexKeyCounters.fill(0);
}

std::int32_t TIndexTree::GetParentNumber() const {
  return ParentNumbers[static_cast<std::size_t>(CurIndexLevel - 1)];
}

void TIndexTree::SetParentNumber(std::int32_t Value) {
  ParentNumbers[static_cast<std::size_t>(CurIndexLevel - 1)] = Value;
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
void TIndexTree::TakeFreePage(std::uint8_t Position, TPage*& Page) {
  const std::int32_t Number = GetNextFreePageNumber();
  const bool Appended = Number > Table()->GetPhysicalPagesUsed();
  Page = nullptr;
  // Inserts and deletes run under the write lock, so no change is reported.
  Table()->GetPage(Identity.GetOwner(), Position, Number, Page);
  if (Page == nullptr) {
    Table()->GetPage(Identity.GetOwner(), Position, Number, Page);
    if (Page == nullptr) return;
  }
  const std::int32_t Next = Appended ? 0 : Page->GetRightNumber();
  SetNextFreePageNumber(Next);
  Page->Initialize(Position);
  Page->Modified = true;
}

void TIndexTree::GetNextFreePage(TPage*& Page) {
  TakeFreePage(IndexPos, Page);
  if (Page == nullptr) RaiseIndexCorrupt();
}

void TIndexTree::GetNextFreeDataPage(TPage*& Page) {
  TakeFreePage(FullTextIndexSlot, Page);
  if (Page == nullptr) RaiseIndexCorrupt();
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
