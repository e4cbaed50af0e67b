// Comparison of texts by a collation table, in levels: letters first, then
// accents, then case, then (in word sort) hyphens and apostrophes. Each level
// compares the element sequences of the whole texts, so the result is a total
// order on texts and "equal" is an equivalence. Nothing is allocated.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/locale/collation_table.h"

namespace vorlex {

// Comparison flags, with the values of the locale services they stand for.
inline constexpr uint32_t kCollateIgnoreCase = 0x1;
inline constexpr uint32_t kCollateIgnoreNonSpace = 0x2;
inline constexpr uint32_t kCollateStringSort = 0x1000;

// -1, 0 or 1 as A sorts before, with or after B.
int CollateCompare(const TCollationTable& Table, std::string_view A, std::string_view B,
                   uint32_t Flags);

// The collation of a locale ID other than 0, or null when the engine does not
// know the locale.
const TCollationTable* CollationForLocale(uint32_t LocaleID);

// The locale that stands for the user's default locale: file, table and
// database names and locale names compare under it.
inline constexpr uint32_t kUserDefaultLocaleID = 0x0409;

}  // namespace vorlex
