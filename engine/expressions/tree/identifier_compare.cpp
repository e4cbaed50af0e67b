// Case-insensitive equality of names and keywords.
#include "engine/expressions/tree/identifier_compare.h"

#include "engine/foundation/locale/collation_table.h"

namespace vorlex {

bool SameIdentifier(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    // Without the cast, bytes from 128 up would index below the table where char is signed: 0xE9
    // would give -23 instead of 233.
    if (kUpperCaseMap[static_cast<unsigned char>(A[i])] !=
        kUpperCaseMap[static_cast<unsigned char>(B[i])]) {
      return false;
    }
  }
  return true;
}

}  // namespace vorlex
