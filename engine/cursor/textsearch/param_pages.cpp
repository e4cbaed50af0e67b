// The full-text parameters on the index file's chain of data pages (type 4)
// from slot 31's data-root page on. The stored stream, persistent: [i32 stop
// word count], per stop word [i32 length][its characters], then [i32 32][the
// 32-byte space set] and [i32 32][the 32-byte include set], integers little
// endian. No item (a length, or the bytes it announces) crosses a page: when
// the next one does not fit the rest of the page buffer (page size - 13
// bytes), the stream goes on at position 0 of the next page.
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/indexfile/page.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/table_lock_holds.h"

namespace vorlex {

namespace {

// Stores the full-text parameters as one byte stream laid over linked pages and reads them back.
// ReadParamsPass and WriteParamsChain go through the items in the same order, and before each item
// they ask CheckForNextDataPage or CheckForNewDataPage for room, which may swap the held page and
// set Position back to 0. ChainPages collects the pages met in the running pass so that a looping
// chain is refused. A read starts over when a page fetch reports a change, while a write makes a
// single pass under the table write lock.
constexpr int ItemLengthSize = 4;
constexpr int CharSetSize = 32;

std::uint8_t* PageBytes(TPage* Page, int Position) {
  return reinterpret_cast<std::uint8_t*>(Page->Data.data()) + Position;
}

}  // namespace

// Must run before a linked page is fetched. A chain 12, 15, 12 fails at its third step because 12
// is already recorded; a link of 0, the end of the chain, fails the range test.
void TCursorTextSearch::CheckChainLink(std::int32_t Number) {
  if (Number < 1 || Number > Table()->GetPhysicalPagesUsed() ||
      std::find(ChainPages.begin(), ChainPages.end(), Number) != ChainPages.end())
    RaiseIndexCorrupt();
  ChainPages.push_back(Number);
}

// Sets no neighbour links itself, which is how a reused page can still lead on to the rest of an
// older chain.
void TCursorTextSearch::ClearDataPage(TPage* Page) {
  Page->SetPageType(PageFullTextData);
  Page->AllocateBuffer();
  std::fill(Page->Data.begin(), Page->Data.end(), '\0');
  Page->Modified = true;
}

// --- Reading --------------------------------------------------------------------

bool TCursorTextSearch::CheckForNextDataPage(TPage*& Page, int& Position, int Needed) {
  const int Room = Page->GetPageBufferSize();
  if (Needed < 0 || Needed > Room) {
    // Exchanging the pointer for null before raising keeps the caller's holder from still naming a
    // page that was given back.
    Tree.PutPage(std::exchange(Page, nullptr));
    RaiseIndexCorrupt();
  }
  // An item may end exactly at the buffer's end. With room for 4083 bytes, 4 bytes fit at position
  // 4079 but at 4081 they go to the next page.
  if (Position + Needed <= Room) return true;
  // The link has to be read before the page is given back.
  const std::int32_t Next = Page->GetRightNumber();
  Tree.PutPage(std::exchange(Page, nullptr));
  CheckChainLink(Next);
  Page = Tree.GetDataPage(Next);
  if (Page == nullptr) return false;
  if (Page->GetPageType() != PageFullTextData) {
    Tree.PutPage(std::exchange(Page, nullptr));
    RaiseIndexCorrupt();
  }
  Page->AllocateBuffer();
  Position = 0;
  return true;
}

void TCursorTextSearch::ReadTextIndexParams() {
  const TReadEnd Unlock(*Table());
  // Each pass clears the lists and ChainPages first, so an abandoned pass leaves nothing behind.
  // Loaded is set only after a complete one.
  while (!ReadParamsPass()) {
  }
  Loaded = true;
  Changed = false;
}

bool TCursorTextSearch::ReadParamsPass() {
  StopWords.Clear();
  StopWords.SetLocaleID(LocaleID());
  // Order and duplicate handling are set before the first Add, so they apply to every stored word.
  StopWords.SetDuplicates(TEngineDuplicates::dupIgnore);
  StopWords.SetSorted(true);
  SpaceChars = TCharSet{};
  IncludeChars = TCharSet{};
  ChainPages.clear();
  const std::int32_t Root = Tree.GetDataRootPageNumber();
  if (Root == 0) {
    UseDefaultParams();
    return true;
  }
  CheckChainLink(Root);
  THeldPage Held(Tree);
  // A reference to the holder's own pointer: when a page step swaps the page, the holder follows
  // and always names the current one.
  TPage*& Page = Held.Page;
  Page = Tree.GetDataRootPage();
  if (Page == nullptr) {
    // The root went away under the read: the table changed.
    return false;
  }
  Page->AllocateBuffer();
  int Position = 0;
  auto ReadLength = [&](std::int32_t& Value) {
    if (!CheckForNextDataPage(Page, Position, ItemLengthSize)) return false;
    // Page and Position are used only after the page step, since it may have changed both.
    Value = GetImageInt32(PageBytes(Page, 0), static_cast<std::size_t>(Position));
    Position += ItemLengthSize;
    return true;
  };
  auto ReadBytes = [&](std::int32_t Length, char* Out) {
    if (!CheckForNextDataPage(Page, Position, Length)) return false;
    std::memcpy(Out, PageBytes(Page, Position), static_cast<std::size_t>(Length));
    Position += Length;
    return true;
  };
  std::int32_t Count = 0;
  if (!ReadLength(Count)) return false;
  if (Count < 0) RaiseIndexCorrupt();
  std::string Word;
  for (std::int32_t i = 0; i < Count; ++i) {
    std::int32_t Length = 0;
    if (!ReadLength(Length)) return false;
    if (Length < 0) RaiseIndexCorrupt();
    // A length beyond a page buffer is refused by the page step.
    Word.assign(static_cast<std::size_t>(std::min(Length, Page->GetPageBufferSize())), '\0');
    if (!ReadBytes(Length, Word.data())) return false;
    StopWords.Add(Word);
  }
  for (TCharSet* Set : {&SpaceChars, &IncludeChars}) {
    std::int32_t Length = 0;
    if (!ReadLength(Length)) return false;
    if (Length != CharSetSize) RaiseIndexCorrupt();
    if (!ReadBytes(Length, reinterpret_cast<char*>(Set->Bits.data()))) return false;
  }
  return true;
}

// --- Writing --------------------------------------------------------------------

void TCursorTextSearch::CheckForNewDataPage(TPage*& Page, int& Position, int Needed) {
  const int Room = Page->GetPageBufferSize();
  if (Needed < 0 || Needed > Room) {
    Tree.PutPage(std::exchange(Page, nullptr));
    RaiseIndexCorrupt();
  }
  if (Position + Needed <= Room) return;
  Page->Modified = true;
  const std::int32_t Next = Page->GetRightNumber();
  TPage* NextPage = nullptr;
  try {
    if (Next != 0) {
      CheckChainLink(Next);
      // Writes run under the write lock, where no change is reported; a
      // fetch that still fails is tried once more.
      NextPage = Tree.GetDataPage(Next);
      if (NextPage == nullptr) NextPage = Tree.GetDataPage(Next);
      if (NextPage == nullptr) RaiseIndexCorrupt();
      if (NextPage->GetPageType() != PageFullTextData) {
        Tree.PutPage(NextPage);
        RaiseIndexCorrupt();
      }
    } else {
      // A new page is recorded directly and linked both ways, so a later read can reach it through
      // the right link.
      NextPage = Tree.GetNextFreeDataPage();
      ChainPages.push_back(NextPage->Number);
      NextPage->SetLeftNumber(Page->Number);
      Page->SetRightNumber(NextPage->Number);
    }
  } catch (...) {
    // Gives back the page being left when its successor cannot be had, and leaves the caller with
    // null.
    Tree.PutPage(std::exchange(Page, nullptr));
    throw;
  }
  ClearDataPage(NextPage);
  Tree.PutPage(Page);
  Page = NextPage;
  Position = 0;
}

void TCursorTextSearch::WriteTextIndexParams() {
  if (!Changed) return;
  Locks.InternalWriteLockTable();
  try {
    WriteParamsChain();
    // Flushed while the write lock is still held. Changed is cleared only after the unlock, so a
    // failure leaves the parameters marked as unwritten.
    Locks.FlushBuffers({.IndexChanged = true});
  } catch (...) {
    Locks.InternalWriteUnlockTable();
    throw;
  }
  Locks.InternalWriteUnlockTable();
  Changed = false;
}

void TCursorTextSearch::WriteParamsChain() {
  ChainPages.clear();
  THeldPage Held(Tree);
  TPage*& Page = Held.Page;
  const std::int32_t Root = Tree.GetDataRootPageNumber();
  if (Root == 0) {
    Page = Tree.GetNextFreeDataPage();
    ChainPages.push_back(Page->Number);
    // Registering the page as root is what lets the next read find the chain instead of taking the
    // defaults.
    Tree.SetDataRootPageNumber(Page->Number);
  } else {
    CheckChainLink(Root);
    Page = Tree.GetDataRootPage();
    if (Page == nullptr) RaiseIndexCorrupt();
  }
  ClearDataPage(Page);
  int Position = 0;
  auto WriteLength = [&](std::int32_t Value) {
    CheckForNewDataPage(Page, Position, ItemLengthSize);
    PutImageInt32(PageBytes(Page, 0), static_cast<std::size_t>(Position), Value);
    Position += ItemLengthSize;
  };
  auto WriteBytes = [&](const char* Bytes, std::int32_t Length) {
    CheckForNewDataPage(Page, Position, Length);
    std::memcpy(PageBytes(Page, Position), Bytes, static_cast<std::size_t>(Length));
    Position += Length;
  };
  // With the stop words "a" and "the" the stream takes 4 + (4 + 1) + (4 + 3) + 2 * (4 + 32) = 88
  // bytes, not counting room left unused at page ends.
  WriteLength(StopWords.Count());
  for (int i = 0; i < StopWords.Count(); ++i) {
    const std::string& Word = StopWords.Strings(i);
    // A word cut to a whole buffer never fits behind its own length, so its bytes start at
    // position 0 of the next page and fill it.
    const auto Length = static_cast<std::int32_t>(
        std::min<std::size_t>(Word.size(), static_cast<std::size_t>(Page->GetPageBufferSize())));
    WriteLength(Length);
    WriteBytes(Word.data(), Length);
  }
  // Space set first, then include set: both have the same size, so a read could not notice a
  // swapped order.
  for (const TCharSet* Set : {&SpaceChars, &IncludeChars}) {
    WriteLength(CharSetSize);
    WriteBytes(reinterpret_cast<const char*>(Set->Bits.data()), CharSetSize);
  }
  // CheckForNewDataPage marks the pages it leaves behind; the last page is never left that way and
  // is marked here.
  Page->Modified = true;
}

}  // namespace vorlex
