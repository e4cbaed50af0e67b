// The locale services the string utilities use, gathered in one place: the
// character and text comparisons of the engine's locales.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// For each character code, the lowest code that the locale's collation holds
// equal to it (accents ignored, case counting): two characters are the same
// exactly when their entries are. Built once per locale; the table lives as
// long as the process.
const std::uint8_t* NoAccentCharClasses(std::int32_t LocaleID);
// True when the two characters are the same under the user's default locale,
// case counting or not.
bool SameUserChar(char A, char B, bool CaseSensitive);
// True when two texts are equal under the locale, ignoring case.
bool SameTextIgnoringCase(std::int32_t LocaleID, const std::string& A, const std::string& B);

}  // namespace vorlex
