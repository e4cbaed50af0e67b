/*
 * Finds locales by binary search, which depends on KnownLocales being in ascending ID order.
 */
#include "engine/foundation/locale/locale_info.h"

#include <algorithm>

namespace vorlex {

const TLocaleInfo* FindLocaleInfo(uint32_t LocaleID) {
  auto Locales = KnownLocales();
  auto It = std::lower_bound(Locales.begin(), Locales.end(), LocaleID,
                             [](const TLocaleInfo& L, uint32_t Id) { return L.LocaleID < Id; });
  // lower_bound stops at the first ID not below the wanted one, which may be a larger ID.
  if (It == Locales.end() || It->LocaleID != LocaleID) return nullptr;
  return &*It;
}

bool IsValidLocale(uint32_t LocaleID) {
  return LocaleID == 0 || FindLocaleInfo(LocaleID) != nullptr;
}

}  // namespace vorlex
