// A list of texts, each with an associated object value, that can keep itself
// sorted: with Sorted set, Sort orders it and Find places every added text,
// and Duplicates says what an equal text does. Find and Sort are virtual so a
// derived list can sort and search by its own comparison.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlex {

enum class TEngineDuplicates { dupIgnore, dupAccept, dupError };

// Raised for an operation the list refuses (a duplicate under dupError, an
// insert at a chosen place into a sorted list, an index out of range).
class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TEngineStringList {
 public:
  TEngineStringList() = default;
  virtual ~TEngineStringList() = default;
  TEngineStringList(const TEngineStringList&) = default;
  TEngineStringList& operator=(const TEngineStringList&) = default;

  int Count() const { return static_cast<int>(Items_.size()); }
  const std::string& Strings(int Index) const;
  intptr_t Objects(int Index) const;

  // Appends (unsorted) or inserts at the found place (sorted); the index of
  // the text, or of the equal text already there under dupIgnore.
  int Add(std::string_view Text) { return AddObject(Text, 0); }
  int AddObject(std::string_view Text, intptr_t Object);
  void Insert(int Index, std::string_view Text, intptr_t Object = 0);
  void Delete(int Index);
  void Clear() { Items_.clear(); }
  // The index of an equal text, or -1.
  int IndexOf(std::string_view Text) const;

  bool Sorted() const { return Sorted_; }
  // Switching sorting on sorts the list.
  void SetSorted(bool Value);
  TEngineDuplicates Duplicates() const { return Duplicates_; }
  void SetDuplicates(TEngineDuplicates Value) { Duplicates_ = Value; }

  // Binary search of a sorted list: true when an equal text exists; Index is
  // its position or the place where Text would go.
  virtual bool Find(std::string_view Text, int& Index) const;
  virtual void Sort();

 protected:
  struct TItem {
    std::string Text;
    intptr_t Object = 0;
  };
  // Sorts the list with the list sort under Compare (item, item).
  template <typename TCompare>
  void CustomSort(TCompare Compare);
  // The binary search of Find from index Low upwards under Compare (item,
  // text): true when an equal item exists; Index is an equal item (the first
  // one under dupAccept) or the place where Text would go.
  template <typename TCompare>
  bool SearchFrom(std::string_view Text, int Low, int& Index, TCompare Compare) const;
  const std::string& Text(int Index) const { return Items_[static_cast<size_t>(Index)].Text; }

 private:
  void InsertItem(int Index, std::string_view Text, intptr_t Object);
  void CheckIndex(int Index) const;

  std::vector<TItem> Items_;
  bool Sorted_ = false;
  TEngineDuplicates Duplicates_ = TEngineDuplicates::dupIgnore;
};

}  // namespace vorlex

#include "engine/foundation/locale/list_sort.h"

namespace vorlex {

template <typename TCompare>
void TEngineStringList::CustomSort(TCompare Compare) {
  if (Items_.size() < 2) return;
  ListSort(Items_, 0, Count() - 1,
           [&](const TItem& A, const TItem& B) { return Compare(A.Text, B.Text); });
}

template <typename TCompare>
bool TEngineStringList::SearchFrom(std::string_view Text, int Low, int& Index,
                                   TCompare Compare) const {
  bool Found = false;
  int High = Count() - 1;
  while (Low <= High) {
    int Mid = (Low + High) / 2;
    int C = Compare(this->Text(Mid), Text);
    if (C < 0) {
      Low = Mid + 1;
    } else {
      High = Mid - 1;
      if (C == 0) {
        Found = true;
        if (Duplicates_ != TEngineDuplicates::dupAccept) Low = Mid;
      }
    }
  }
  Index = Low;
  return Found;
}

}  // namespace vorlex
