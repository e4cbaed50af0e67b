// The word list of the engine component's BuildWordList: a locale string
// list whose two prefix searches are the base list's own.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/locale/locale_string_list.h"

namespace vorlex {

class TVORLEXStringList : public TLocaleStringList {
 public:
  bool FindUsingPartials(std::string_view Text, int& Index) const {
    return TLocaleStringList::FindUsingPartials(Text, Index);
  }
  bool FindPartial(std::string_view Text, int& Index, std::uint16_t Length) const {
    return TLocaleStringList::FindPartial(Text, Index, Length);
  }
};

}  // namespace vorlex
