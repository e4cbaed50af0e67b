/*
 * Compares names byte by byte through one upper-case table, the order that the list's binary
 * search and its duplicate check rest on.
 */
#include "engine/server/config/config_name_list.h"

#include <cstdint>

#include "engine/foundation/locale/collation_table.h"

namespace vorlex {

int CompareConfigNames(std::string_view A, std::string_view B) {
  const std::size_t Common = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < Common; ++I) {
    const std::uint8_t CharA = kUpperCaseMap[static_cast<std::uint8_t>(A[I])];
    const std::uint8_t CharB = kUpperCaseMap[static_cast<std::uint8_t>(B[I])];
    if (CharA != CharB) return CharA < CharB ? -1 : 1;
  }
  // A name that begins the other sorts first: "ab" comes before "ABC".
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

}  // namespace vorlex
