// Filling an empty index from the records at once: the keys are taken from
// every live record, put in key order, and laid on the pages level by level
// from the leaves up, each page filled before the next one is begun. A tree
// built key by key descends from the root for every key and splits its
// pages half full; this one reads no page and splits none.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/cursor/btree/held_page.h"
#include "engine/cursor/btree/key_bytes.h"
#include "engine/cursor/btree/ordered_page_fill.h"
#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/storage/indexfile/page_format.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The entries of one level in key order: a key, the record (a leaf) or
// child page (a branch) it leads to, and the keys below it.
struct TLevelEntries {
  std::vector<char> Keys;
  std::vector<std::int32_t> Targets;
  std::vector<std::int32_t> Counts;

  std::size_t Size() const { return Targets.size(); }
  void Add(const char* Key, std::uint16_t Length, std::int32_t Target, std::int32_t Count) {
    Keys.insert(Keys.end(), Key, Key + Length);
    Targets.push_back(Target);
    Counts.push_back(Count);
  }
};

// Lays Entries on new pages of one level, linked left to right, and gives
// the entries of the level above (each page's lowest key, number and key
// total). The only page of a level is the root.
TLevelEntries LayLevel(TIndexTree& Tree, const TLevelEntries& Entries, bool Leaf) {
  const std::uint16_t Length = Tree.GetKeyLength();
  TLevelEntries Above;
  THeldPage Page(Tree);
  THeldPage Previous(Tree);
  bool Alone = true;
  const auto Close = [&] {
    Above.Add(Page.Page->GetKey(1), Length, Page.Page->Number, Page.Page->GetTotalLowerKeyCount());
    Previous.Release();
    Previous.Page = Page.Page;
    Page.Page = nullptr;
    Alone = false;
  };
  for (std::size_t I = 0; I < Entries.Size();) {
    if (Page.Page != nullptr) Close();
    Page.Page = Tree.GetNextFreePage();
    Page.Page->SetPageType(Leaf ? PageLeaf : PageBranch);
    Page.Page->SetLeftNumber(0);
    Page.Page->SetRightNumber(0);
    if (Previous.Page != nullptr) {
      Previous.Page->SetRightNumber(Page.Page->Number);
      Page.Page->SetLeftNumber(Previous.Page->Number);
    }
    I += FillPageInOrder(*Page.Page, Entries.Keys.data() + I * Length, Entries.Targets.data() + I,
                         Entries.Counts.data() + I, Entries.Size() - I);
  }
  if (Page.Page == nullptr) return Above;
  if (Alone) {
    Page.Page->SetPageType(Leaf ? PageRootLeaf : PageRootBranch);
    Tree.SetRootPageNumber(Page.Page->Number);
    return Above;
  }
  Close();
  return Above;
}

}  // namespace

void TCursorIndexes::FillKeyByKey() {
  const bool Unique = Tree.GetUniqueIndex();
  ForEachLiveRecordKey([&](std::int32_t Number, const char* Key) {
    if (Unique && Tree.CheckForKeyViolation(Key)) Tree.RaiseKeyViolationError();
    Tree.AddIndexKey(Key, Number);
  });
}

void TCursorIndexes::OnIndex(std::uint8_t Position, const std::function<void()>& Fill) {
  const std::uint8_t Former = Tree.GetIndexPos();
  Tree.InternalSetIndexPos(Position);
  try {
    Fill();
  } catch (...) {
    Tree.InternalSetIndexPos(Former);
    throw;
  }
  Tree.InternalSetIndexPos(Former);
}

void TCursorIndexes::FillIndexInKeyOrder(std::uint8_t Position, std::size_t SortBytes) {
  OnIndex(Position, [&] { FillCurrentIndex(SortBytes); });
}

void TCursorIndexes::FillIndexFromKeys(std::uint8_t Position, std::vector<char> Keys,
                                       std::vector<std::int32_t> Numbers, TKeysOrder Known) {
  OnIndex(Position, [&] {
    // The keys are the records' own when the table's slots are 1 to n, all
    // live, and the keys name them in that order. Anything else (a record
    // deleted, or stored past the caller) reads the records.
    const std::size_t Count = Numbers.size();
    bool Whole = Keys.size() == Count * Tree.GetKeyLength() &&
                 static_cast<std::size_t>(std::max(Table()->GetRecordCount(), 0)) == Count &&
                 static_cast<std::size_t>(std::max(Table()->GetPhysicalRecordsUsed(), 0)) == Count;
    for (std::size_t I = 0; I < Count && Whole; ++I) {
      Whole = Numbers[I] == static_cast<std::int32_t>(I + 1);
    }
    if (Whole) {
      if (Tree.GetRootPageNumber() != 0) Identity.RaiseIndexCorrupt();
      LayKeysInOrder(std::move(Keys), std::move(Numbers), Known);
    } else {
      FillCurrentIndex(DefaultSortBytes);
    }
  });
}

void TCursorIndexes::FillCurrentIndex(std::size_t SortBytes) {
  if (Tree.GetRootPageNumber() != 0) Identity.RaiseIndexCorrupt();
  const std::uint16_t Length = Tree.GetKeyLength();
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  if (std::size_t{static_cast<std::uint32_t>(std::max(Used, 0))} * Length > SortBytes) {
    FillKeyByKey();
    return;
  }
  std::vector<char> Keys;
  std::vector<std::int32_t> Numbers;
  ForEachLiveRecordKey([&](std::int32_t Number, const char* Key) {
    Keys.insert(Keys.end(), Key, Key + Length);
    Numbers.push_back(Number);
  });
  LayKeysInOrder(std::move(Keys), std::move(Numbers));
}

void TCursorIndexes::LayKeysInOrder(std::vector<char> Keys, std::vector<std::int32_t> Numbers,
                                    TKeysOrder Known) {
  if (Numbers.empty()) return;
  const std::uint16_t Length = Tree.GetKeyLength();
  const auto KeyOf = [&](std::uint32_t I) { return Keys.data() + std::size_t{I} * Length; };
  const bool Unique = Tree.GetUniqueIndex();
  // Only the sign counts: a key whose order is that of its bytes is
  // compared in line, without the walk over its fields.
  const auto Compare = [&](std::uint32_t A, std::uint32_t B) {
    return CompareTreeKeys(Tree, KeyOf(A), KeyOf(B));
  };
  TLevelEntries Level;
  // Rows often come in key order already (record IDs, groups): no sort,
  // and the keys are the leaves' entries as they stand. A caller that saw
  // them arrive may know so already.
  bool Sorted = true;
  for (std::uint32_t I = 1; I < Numbers.size() && Sorted && Known != TKeysOrder::Ascending; ++I) {
    const int Order = Compare(I - 1, I);
    if (Unique && Order == 0) Tree.RaiseKeyViolationError();
    Sorted = Order <= 0;
  }
  if (Sorted) {
    Level.Keys = std::move(Keys);
    Level.Targets = std::move(Numbers);
    Level.Counts.assign(Level.Targets.size(), 0);
  } else {
    std::vector<std::uint32_t> Order(Numbers.size());
    std::iota(Order.begin(), Order.end(), 0u);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](std::uint32_t A, std::uint32_t B) { return Compare(A, B) < 0; });
    Level.Keys.reserve(Keys.size());
    for (std::size_t I = 0; I < Order.size(); ++I) {
      if (Unique && I > 0 && Compare(Order[I - 1], Order[I]) == 0) Tree.RaiseKeyViolationError();
      Level.Add(KeyOf(Order[I]), Length, Numbers[Order[I]], 0);
    }
    Keys.clear();
    Keys.shrink_to_fit();
  }
  bool Leaf = true;
  while (Level.Size() > 0) {
    Level = LayLevel(Tree, Level, Leaf);
    Leaf = false;
  }
}

}  // namespace vorlex
