#include "engine/foundation/strings/locale_calls.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "engine/foundation/locale/collation.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

const std::uint8_t* NoAccentCharClasses(std::int32_t LocaleID) {
  // LIKE asks once per value it matches, usually for one locale at a time:
  // each thread remembers the last table it got, so the common call takes no
  // lock. Tables are never freed, so the remembered pointer stays valid.
  thread_local bool haveLast = false;
  thread_local std::int32_t lastLocale = 0;
  thread_local const std::uint8_t* lastTable = nullptr;
  if (haveLast && lastLocale == LocaleID) return lastTable;
  static std::mutex lock;
  static std::map<std::int32_t, std::unique_ptr<std::array<std::uint8_t, 256>>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  auto& table = tables[LocaleID];
  if (!table) {
    table = std::make_unique<std::array<std::uint8_t, 256>>();
    for (int c = 0; c < 256; ++c) {
      int lowest = c;
      for (int other = 0; other < c; ++other) {
        if (OSCompareCharNoAccent(LocaleID, static_cast<char>(c), static_cast<char>(other)) == 0) {
          lowest = (*table)[static_cast<std::size_t>(other)];
          break;
        }
      }
      (*table)[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(lowest);
    }
  }
  haveLast = true;
  lastLocale = LocaleID;
  lastTable = table->data();
  return lastTable;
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
