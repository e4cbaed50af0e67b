// Locale identifiers: 32-bit values with the bit layout of Windows locale IDs
// (language ID in the low 16 bits, sort ID above it; the language ID holds
// the primary language in bits 0-9 and the sublanguage in bits 10-15).
// 0 is the engine's own plain byte-order locale.
#pragma once

#include <cstdint>

namespace vorlex {

std::uint32_t OSLocaleID(std::uint16_t LanguageID, std::uint16_t SortID);
std::uint32_t OSLanguageID(std::uint8_t PrimaryLanguage, std::uint8_t SubLanguage);
std::uint32_t OSPrimaryLanguageID(std::uint32_t LocaleID);
std::uint32_t OSSubLanguageID(std::uint32_t LocaleID);
// True for 0 and for every locale in the engine's own locale table.
bool OSValidLocale(std::uint32_t LocaleID);

}  // namespace vorlex
