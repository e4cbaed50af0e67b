/*
 * Keeps text and object pairs in one vector, where a sorted list gets its insert positions and
 * lookups from the virtual Find. Find is a binary search, so it gives correct answers only while
 * the items are in the order of the same comparison that Sort used. A derived list that overrides
 * one of the two must therefore override the other to match.
 */
#include "engine/foundation/locale/engine_string_list.h"

#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {
// The plain list compares texts by byte order, ignoring case.
int CompareText(std::string_view A, std::string_view B) {
  return OSCompareStrings(0, A, B, 0, true);
}
}  // namespace

void TEngineStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

const std::string& TEngineStringList::Strings(int Index) const {
  CheckIndex(Index);
  return Items_[static_cast<size_t>(Index)].Text;
}

intptr_t TEngineStringList::Objects(int Index) const {
  CheckIndex(Index);
  return Items_[static_cast<size_t>(Index)].Object;
}

void TEngineStringList::InsertItem(int Index, std::string_view Text, intptr_t Object) {
  Items_.insert(Items_.begin() + Index, TItem{std::string(Text), Object});
}

// Index starts at the end, which is where an unsorted list appends; Find replaces it in a sorted
// one. Under dupIgnore the stored item keeps its old object and the new one is dropped. Under
// dupAccept the text goes before its equals: adding "b" to "a", "b", "b" finds index 1.
int TEngineStringList::AddObject(std::string_view Text, intptr_t Object) {
  int Index = Count();
  if (Sorted_ && Find(Text, Index)) {
    switch (Duplicates_) {
      case TEngineDuplicates::dupIgnore:
        return Index;
      case TEngineDuplicates::dupError:
        throw EStringListError("String list does not allow duplicates");
      case TEngineDuplicates::dupAccept:
        break;
    }
  }
  InsertItem(Index, Text, Object);
  return Index;
}

void TEngineStringList::Insert(int Index, std::string_view Text, intptr_t Object) {
  if (Sorted_) throw EStringListError("Operation not allowed on sorted list");
  // Index may equal Count, which appends.
  if (Index < 0 || Index > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  InsertItem(Index, Text, Object);
}

void TEngineStringList::Delete(int Index) {
  CheckIndex(Index);
  Items_.erase(Items_.begin() + Index);
}

int TEngineStringList::IndexOf(std::string_view Text) const {
  if (Sorted_) {
    int Index = 0;
    return Find(Text, Index) ? Index : -1;
  }
  // The unsorted scan uses CompareText even in a derived list with its own Find, and returns the
  // first match.
  for (int I = 0; I < Count(); ++I)
    if (CompareText(this->Text(I), Text) == 0) return I;
  return -1;
}

void TEngineStringList::SetSorted(bool Value) {
  if (Value == Sorted_) return;
  // Sorting does not remove equal texts already in the list, whatever Duplicates says. Switching
  // sorting off leaves the items in their current order.
  if (Value) Sort();
  Sorted_ = Value;
}

bool TEngineStringList::Find(std::string_view Text, int& Index) const {
  return SearchFrom(Text, 0, Index, CompareText);
}

void TEngineStringList::Sort() {
  CustomSort(CompareText);
}

}  // namespace vorlex
