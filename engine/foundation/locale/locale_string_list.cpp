#include "engine/foundation/locale/locale_string_list.h"

#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

// The list's comparison. A locale the engine does not know cannot compare at
// all, and a sort or search on "always less" would run off the list, so such
// a list orders as "ANSI Standard" does, as its character map would.
int CompareItems(int32_t LocaleID, std::string_view A, std::string_view B, int32_t Length) {
  int C = OSCompareStrings(LocaleID, A, B, Length, true);
  if (C == kCompareFailed) C = OSCompareStrings(0, A, B, Length, true);
  return C;
}

}  // namespace

int LocaleSortCompare(const TLocaleStringList& List, int Index1, int Index2) {
  return CompareItems(List.GetLocaleID(), List.Strings(Index1), List.Strings(Index2), 0);
}

template <typename TLength>
bool TLocaleStringList::Search(std::string_view Text, int Low, int& Index, TLength LengthOf) const {
  return SearchFrom(Text, Low, Index, [&](const std::string& Item, std::string_view Wanted) {
    return CompareItems(LocaleID_, Item, Wanted, LengthOf(Item));
  });
}

bool TLocaleStringList::Find(std::string_view Text, int& Index) const {
  return Search(Text, 0, Index, [](const std::string&) { return 0; });
}

void TLocaleStringList::Sort() {
  CustomSort([this](const std::string& A, const std::string& B) {
    return CompareItems(LocaleID_, A, B, 0);
  });
}

bool TLocaleStringList::FindUsingPartials(std::string_view Text, int& Index) const {
  return Search(Text, 0, Index, [](const std::string& Item) {
    if (!Item.empty() && Item.back() == '*') return static_cast<int32_t>(Item.size() - 1);
    return int32_t{0};
  });
}

bool TLocaleStringList::FindPartial(std::string_view Text, int& Index, uint16_t Length) const {
  int Low = Index < 0 ? 0 : Index;
  return Search(Text, Low, Index, [Length](const std::string&) { return int32_t{Length}; });
}

}  // namespace vorlex
