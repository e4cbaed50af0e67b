// The configuration's lists keyed by name (users, databases, procedures,
// events, and the user patterns of a database or procedure): sorted in the
// engine's fixed Windows-1252 case-insensitive order, searched by binary
// search, enumerated in that order, and owning their entries. A name that is
// already present, in any letter case, is not added again. The same order
// serves lookups and the rule that the first matching pattern wins.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlex {

// -1, 0 or 1 as A sorts before, with or after B, ignoring letter case.
int CompareConfigNames(std::string_view A, std::string_view B);
// Whether A and B are the same name, ignoring letter case.
inline bool SameConfigName(std::string_view A, std::string_view B) {
  return CompareConfigNames(A, B) == 0;
}

template <typename TEntry>
class TConfigNameList {
 public:
  using TItem = std::pair<std::string, std::unique_ptr<TEntry>>;

  // The entry of that name, or null.
  TEntry* Find(std::string_view Name) const {
    const auto Place = LowerBound(Name);
    if (Place == FItems.end() || CompareConfigNames(Place->first, Name) != 0) return nullptr;
    return Place->second.get();
  }
  // Adds Entry under Name; false (the entry is freed) when the name is present.
  bool Add(const std::string& Name, std::unique_ptr<TEntry> Entry) {
    const auto Place = LowerBound(Name);
    if (Place != FItems.end() && CompareConfigNames(Place->first, Name) == 0) return false;
    FItems.emplace(Place, Name, std::move(Entry));
    return true;
  }
  // Frees and removes the entry of that name; false when it is not present.
  bool Remove(std::string_view Name) {
    const auto Place = LowerBound(Name);
    if (Place == FItems.end() || CompareConfigNames(Place->first, Name) != 0) return false;
    FItems.erase(Place);
    return true;
  }
  void Clear() { FItems.clear(); }
  std::size_t Count() const { return FItems.size(); }

  // The items in sorted order.
  typename std::vector<TItem>::const_iterator begin() const { return FItems.begin(); }
  typename std::vector<TItem>::const_iterator end() const { return FItems.end(); }

 private:
  typename std::vector<TItem>::const_iterator LowerBound(std::string_view Name) const {
    return std::lower_bound(FItems.begin(), FItems.end(), Name,
                            [](const TItem& Item, std::string_view Key) {
                              return CompareConfigNames(Item.first, Key) < 0;
                            });
  }

  std::vector<TItem> FItems;
};

}  // namespace vorlex
