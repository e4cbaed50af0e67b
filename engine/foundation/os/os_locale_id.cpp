/*
 * Packs and unpacks locale IDs by shifts and masks alone; only the validity check consults the
 * locale table.
 */
#include "engine/foundation/os/os_locale_id.h"

#include "engine/foundation/locale/locale_info.h"

namespace vorlex {

std::uint32_t OSLocaleID(std::uint16_t LanguageID, std::uint16_t SortID) {
  return (static_cast<std::uint32_t>(SortID) << 16) | LanguageID;
}

std::uint32_t OSLanguageID(std::uint8_t PrimaryLanguage, std::uint8_t SubLanguage) {
  return (static_cast<std::uint32_t>(SubLanguage) << 10) | PrimaryLanguage;
}

std::uint32_t OSPrimaryLanguageID(std::uint32_t LocaleID) {
  return LocaleID & 0x3FF;
}

std::uint32_t OSSubLanguageID(std::uint32_t LocaleID) {
  // For 0x0409 the shift gives 1; the mask drops the sort ID bits, which the shift moved down to
  // bit 6 and above.
  return (LocaleID >> 10) & 0x3F;
}

bool OSValidLocale(std::uint32_t LocaleID) {
  return LocaleID == 0 || FindLocaleInfo(LocaleID) != nullptr;
}

}  // namespace vorlex
