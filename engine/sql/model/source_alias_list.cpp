/*
 * Keeps a name list in the order of CompareSourceAliases: Add asks Find for the position, so both
 * rely on the list being sorted already.
 */
#include "engine/sql/model/source_alias_list.h"

#include <algorithm>

#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

int CompareSourceAliases(const std::string& A, const std::string& B) {
  return OSCompareFileNames(A, B);
}

int TSourceAliasStringList::Add(const std::string& Name) {
  int Index = 0;
  if (Find(Name, Index) && !FAcceptDuplicates) return Index;
  FNames.insert(FNames.begin() + Index, Name);
  return Index;
}

bool TSourceAliasStringList::Find(const std::string& Name, int& Index) const {
  int Low = 0;
  int High = Count() - 1;
  bool Found = false;
  while (Low <= High) {
    const int Middle = Low + (High - Low) / 2;
    const int Compared = CompareSourceAliases(FNames[Middle], Name);
    if (Compared < 0) {
      Low = Middle + 1;
    } else {
      High = Middle - 1;
      if (Compared == 0) {
        Found = true;
        // Raising Low ends the loop at this match, because High is now below it. With duplicates
        // accepted the search goes on leftwards: looking for b in a, b, b, c ends with Index 1.
        if (!FAcceptDuplicates) Low = Middle;
      }
    }
  }
  Index = Low;
  return Found;
}

void TSourceAliasStringList::Sort() {
  std::stable_sort(FNames.begin(), FNames.end(), [](const std::string& A, const std::string& B) {
    return CompareSourceAliases(A, B) < 0;
  });
}

}  // namespace vorlex
