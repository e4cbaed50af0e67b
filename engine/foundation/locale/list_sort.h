// The engine's list sort: a quicksort whose treatment of equal items is part of
// the results (the locale list and each locale's character order map keep
// equal items where this procedure leaves them), so it is not replaced by a
// library sort.
#pragma once

#include <utility>
#include <vector>

namespace vorlex {

// Sorts Items[Low..High] by Compare (negative, 0 or positive). The pivot is a
// copy of the middle item taken before each partition. Compare must give 0
// for an item and itself.
template <typename T, typename TCompare>
void ListSort(std::vector<T>& Items, int Low, int High, TCompare Compare) {
  if (Low >= High) return;
  int I = 0;
  do {
    I = Low;
    int J = High;
    T Pivot = Items[static_cast<size_t>((Low + High) / 2)];
    do {
      while (Compare(Items[static_cast<size_t>(I)], Pivot) < 0) ++I;
      while (Compare(Items[static_cast<size_t>(J)], Pivot) > 0) --J;
      if (I <= J) {
        std::swap(Items[static_cast<size_t>(I)], Items[static_cast<size_t>(J)]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (Low < J) ListSort(Items, Low, J, Compare);
    Low = I;
  } while (I < High);
}

}  // namespace vorlex
