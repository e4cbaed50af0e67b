// A sorted string list that sorts and searches with a locale's case-insensitive
// comparison, with prefix searches: the stop words and word lists of full-text
// indexes. Changing the locale does not re-sort the list.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/locale/engine_string_list.h"

namespace vorlex {

class TLocaleStringList : public TEngineStringList {
 public:
  int32_t GetLocaleID() const { return LocaleID_; }
  void SetLocaleID(int32_t Value) { LocaleID_ = Value; }

  bool Find(std::string_view Text, int& Index) const override;
  void Sort() override;

  // As Find, except that an item ending in "*" (other than "*" alone) equals
  // every text that begins with the item without its "*".
  bool FindUsingPartials(std::string_view Text, int& Index) const;
  // As Find over the first Length characters of item and text (0: whole
  // texts), searching from the Index passed in upwards.
  bool FindPartial(std::string_view Text, int& Index, uint16_t Length) const;

 private:
  // The list's search under the locale, each item compared over the length
  // LengthOf (item) gives (0: whole texts).
  template <typename TLength>
  bool Search(std::string_view Text, int Low, int& Index, TLength LengthOf) const;

  int32_t LocaleID_ = 0;
};

// The comparison by which the list sorts: the items at the two indexes under
// the list's locale, whole texts, ignoring case.
int LocaleSortCompare(const TLocaleStringList& List, int Index1, int Index2);

}  // namespace vorlex
