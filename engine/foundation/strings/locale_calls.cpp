/*
 * Builds and keeps one table of character classes per locale, and compares characters and texts
 * through the locale functions. A single mutex covers both the lookup and the building, so threads
 * that ask for a new locale together share one table. A finished table is not changed again, which
 * lets NoAccentCharClasses read it without the lock.
 */
#include "engine/foundation/strings/locale_calls.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "engine/foundation/locale/collation.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

const std::uint8_t* locale_calls_detail::LoadNoAccentCharClasses(std::int32_t LocaleID) {
  static std::mutex lock;
  static std::map<std::int32_t, std::unique_ptr<std::array<std::uint8_t, 2 * kCharAloneFlags>>>
      tables;
  const std::lock_guard<std::mutex> guard(lock);
  auto& table = tables[LocaleID];
  if (!table) {
    table = std::make_unique<std::array<std::uint8_t, 2 * kCharAloneFlags>>();
    for (int c = 0; c < 256; ++c) {
      int lowest = c;
      for (int other = 0; other < c; ++other) {
        if (OSCompareCharNoAccent(LocaleID, static_cast<char>(c), static_cast<char>(other)) == 0) {
          // Takes over the entry of the first equal lower code, not that code itself: if 200
          // equals 65 and entry 65 is 65, entry 200 becomes 65.
          lowest = (*table)[static_cast<std::size_t>(other)];
          break;
        }
      }
      (*table)[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(lowest);
    }
    // Counts the codes in each class; a class of one marks its code as alone.
    int members[256] = {};
    for (int c = 0; c < 256; ++c) ++members[(*table)[static_cast<std::size_t>(c)]];
    for (int c = 0; c < 256; ++c) {
      (*table)[static_cast<std::size_t>(kCharAloneFlags + c)] =
          members[(*table)[static_cast<std::size_t>(c)]] == 1 ? 1 : 0;
    }
  }
  LastClasses = TLastClasses{LocaleID, table->data()};
  return table->data();
}

bool SameUserChar(char A, char B, bool CaseSensitive) {
  if (A == B) return true;
  if (CaseSensitive)
    return OSCompareChar(static_cast<std::int32_t>(kUserDefaultLocaleID), A, B) == 0;
  return OSCompareFileNames(std::string_view(&A, 1), std::string_view(&B, 1)) == 0;
}

bool SameTextIgnoringCase(std::int32_t LocaleID, const std::string& A, const std::string& B) {
  return OSCompareStrings(LocaleID, std::string_view(A), std::string_view(B), 0, true) == 0;
}

}  // namespace vorlex
