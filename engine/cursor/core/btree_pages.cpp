// Access to the pages of the cursor's current index through its table, the
// level bookkeeping of insert and delete descents, and the chain of free
// pages that all indexes of the file share.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

std::int32_t TDataCursor::GetRootPageNumber() {
  return Table->GetRootPageNumber(IndexPos);
}

void TDataCursor::SetRootPageNumber(std::int32_t Value) {
  Table->SetRootPageNumber(IndexPos, Value);
}

std::int32_t TDataCursor::GetDataRootPageNumber() {
  return Table->GetDataRootPageNumber(FullTextIndexSlot);
}

void TDataCursor::SetDataRootPageNumber(std::int32_t Value) {
  Table->SetDataRootPageNumber(FullTextIndexSlot, Value);
}

std::int32_t TDataCursor::GetNextFreePageNumber() {
  return Table->GetNextFreePageNumber();
}

void TDataCursor::SetNextFreePageNumber(std::int32_t Value) {
  Table->SetNextFreePageNumber(Value);
}

bool TDataCursor::GetPage(std::int32_t Number, TPage*& Page) {
  Page = nullptr;
  if (!Table->GetPage(this, IndexPos, Number, Page)) {
    Page = nullptr;
    return false;
  }
  return true;
}

bool TDataCursor::GetDataPage(std::int32_t Number, TPage*& Page) {
  Page = nullptr;
  if (!Table->GetPage(this, FullTextIndexSlot, Number, Page)) {
    Page = nullptr;
    return false;
  }
  return true;
}

void TDataCursor::PutPage(TPage*& Page) {
  if (Page != nullptr) Table->PutPage(Page);
  Page = nullptr;
}

bool TDataCursor::GetRootPage(TPage*& Page, bool& Changed) {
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

bool TDataCursor::GetDataRootPage(TPage*& Page) {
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

TPage* TDataCursor::CreatePage() {
  return Table->CreatePage(IndexPos);
}

void TDataCursor::FreePage(TPage*& Page) {
  Table->FreePage(Page);
}

// --- Level bookkeeping ----------------------------------------------------------

std::int32_t TDataCursor::GetIndexKeyCounter() const {
  return IndexKeyCounters[static_cast<std::size_t>(CurIndexLevel - 1)];
}

void TDataCursor::SetIndexKeyCounter(std::int32_t Value) {
  IndexKeyCounters[static_cast<std::size_t>(CurIndexLevel - 1)] = Value;
}

void TDataCursor::ClearIndexKeyCounters() {
  IndexKeyCounters.fill(0);
}

std::int32_t TDataCursor::GetParentNumber() const {
  return ParentNumbers[static_cast<std::size_t>(CurIndexLevel - 1)];
}

void TDataCursor::SetParentNumber(std::int32_t Value) {
  ParentNumbers[static_cast<std::size_t>(CurIndexLevel - 1)] = Value;
}

void TDataCursor::ClearParentNumbers() {
  ParentNumbers.fill(0);
}

void TDataCursor::IncCurIndexLevel() {
  if (CurIndexLevel >= MaxIndexLevels) RaiseIndexCorrupt();
  ++CurIndexLevel;
}

void TDataCursor::DecCurIndexLevel() {
  if (CurIndexLevel > 1) --CurIndexLevel;
}

// --- Free pages -------------------------------------------------------------------

namespace {

// Takes the head of the free chain (or the page after the last, which the
// page cache appends) and makes it an empty page of Position's index.
void TakeFreePage(TDataCursor& Cursor, TDataTable& Table, std::uint8_t Position, TPage*& Page) {
  const std::int32_t Number = Cursor.GetNextFreePageNumber();
  const bool Appended = Number > Table.GetPhysicalPagesUsed();
  Page = nullptr;
  // Inserts and deletes run under the write lock, so no change is reported.
  Table.GetPage(&Cursor, Position, Number, Page);
  if (Page == nullptr) {
    Table.GetPage(&Cursor, Position, Number, Page);
    if (Page == nullptr) return;
  }
  const std::int32_t Next = Appended ? 0 : Page->GetRightNumber();
  Cursor.SetNextFreePageNumber(Next);
  Page->Initialize(Position);
  Page->Modified = true;
}

}  // namespace

void TDataCursor::GetNextFreePage(TPage*& Page) {
  TakeFreePage(*this, *Table, IndexPos, Page);
  if (Page == nullptr) RaiseIndexCorrupt();
}

void TDataCursor::GetNextFreeDataPage(TPage*& Page) {
  TakeFreePage(*this, *Table, FullTextIndexSlot, Page);
  if (Page == nullptr) RaiseIndexCorrupt();
}

void TDataCursor::SetNextFreePage(TPage* Page) {
  const std::int32_t Head = GetNextFreePageNumber();
  // The chain is empty when its head is the page after the last.
  Page->SetRightNumber(Head > Table->GetPhysicalPagesUsed() ? 0 : Head);
  Page->SetNumberOfKeys(0);
  Page->RecalculateTotalCompressedSize();
  Page->Modified = true;
  SetNextFreePageNumber(Page->Number);
}

}  // namespace vorlex
