// The locale services the string utilities use, gathered in one place: the
// character and text comparisons of the engine's locales.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Entries 0-255: for each character code, the lowest code that the locale's
// collation holds equal to it (accents ignored, case counting): two characters
// are the same exactly when their entries are. Entries 256-511: 1 for a code
// that no other code equals (a search for it may look for its byte alone),
// else 0. Built once per locale; the table lives as long as the process.
inline constexpr int kCharAloneFlags = 256;
inline const std::uint8_t* NoAccentCharClasses(std::int32_t LocaleID);

namespace locale_calls_detail {
// The table a thread got last. LIKE asks once per value it matches, usually
// for one locale at a time, so the common call is two loads and a compare,
// inline and without a lock. Tables are never freed, so the remembered
// pointer stays valid.
struct TLastClasses {
  std::int32_t LocaleID;
  const std::uint8_t* Table;
};
constinit inline thread_local TLastClasses LastClasses{0, nullptr};
// Builds or finds the locale's table and remembers it as the thread's last.
const std::uint8_t* LoadNoAccentCharClasses(std::int32_t LocaleID);
}  // namespace locale_calls_detail

inline const std::uint8_t* NoAccentCharClasses(std::int32_t LocaleID) {
  const locale_calls_detail::TLastClasses& Last = locale_calls_detail::LastClasses;
  if (Last.Table != nullptr && Last.LocaleID == LocaleID) return Last.Table;
  return locale_calls_detail::LoadNoAccentCharClasses(LocaleID);
}

// True when the two characters are the same under the user's default locale,
// case counting or not.
bool SameUserChar(char A, char B, bool CaseSensitive);
// True when two texts are equal under the locale, ignoring case.
bool SameTextIgnoringCase(std::int32_t LocaleID, const std::string& A, const std::string& B);

}  // namespace vorlex
