// Positioning through the sorted filter keys: the list chooses the key, and
// one descent (TIndexTree::FindFilterKey) takes its place in the index with
// its logical position. The crack flags end as the index walk over the
// combined set would leave them.
#include <cstdint>

#include "engine/cursor/filterkeys/filter_keys.h"
#include "engine/cursor/filterkeys/filter_keys_due.h"

namespace vorlex {

bool TFilterKeys::TakeKey(std::int32_t Index) {
  bool Changed = false;
  if (Tree.FindFilterKey(Keys[static_cast<std::size_t>(Index)].Key.data(), Changed)) {
    Tree.Filters().KeyIndex = Index;
    return true;
  }
  if (Changed)
    RebuildFilterKeys();
  else
    FreeFilterKeys();
  return false;
}

template <typename TPass>
bool TFilterKeys::RunPasses(TPass Pass) {
  while (Serves()) {
    if (Keys.empty()) {
      // The combined set is empty as well.
      Tree.ResetIndexPosition();
      return true;
    }
    if (Pass()) return true;
  }
  return false;
}

bool TFilterKeys::GotoFirst() {
  return RunPasses([&] { return TakeKey(0); });
}

bool TFilterKeys::GotoLast() {
  return RunPasses([&] { return TakeKey(Count() - 1); });
}

bool TFilterKeys::FindKey(const char* Key, bool Nearest, bool& Found) {
  Found = false;
  // One search (a reposition after the filters changed, a find) does not
  // pay for reading every record of the set: while the keys are only due,
  // the tree walks from Key to the nearest record of the set instead.
  if (Due) return false;
  return RunPasses([&] {
    std::int32_t At = 0;
    const bool Hit = SearchFilterKeys(Key, At);
    if (!Hit && !Nearest) return true;  // the position stays as it was
    // Past the last key: on the last one, after it.
    const bool After = At >= Count();
    if (!TakeKey(After ? Count() - 1 : At)) return false;
    Tree.SetCracks(false, After);
    Found = Hit;
    return true;
  });
}

bool TFilterKeys::GotoRecordNumber(std::int32_t N) {
  return RunPasses([&] { return GotoRecordNumberPass(N); });
}

bool TFilterKeys::GotoRecordNumberPass(std::int32_t N) {
  const std::int32_t Last = Count() - 1;
  if (Tree.GetNoKeyStatistics()) {
    // Without key counts logical positions mean nothing: record N is the
    // N-th of the set, as the walk from the first record counts it.
    if (N < 1) {
      if (!TakeKey(0)) return false;
      Tree.SetCracks(true, false);
      return true;
    }
    const bool After = N - 1 > Last;
    if (!TakeKey(After ? Last : N - 1)) return false;
    Tree.SetCracks(false, After);
    return true;
  }
  // The first key whose logical position is at least N: before the first
  // key the cursor stands on it with AtBOF, past the last on it with AtEOF.
  if (!TakeKey(0)) return false;
  if (N <= Tree.GetLogicalPosition()) {
    Tree.SetCracks(N < Tree.GetLogicalPosition(), false);
    return true;
  }
  if (!TakeKey(Last)) return false;
  if (N >= Tree.GetLogicalPosition()) {
    Tree.SetCracks(false, N > Tree.GetLogicalPosition());
    return true;
  }
  // Position(Low) < N < Position(High).
  std::int32_t Low = 0;
  std::int32_t High = Last;
  while (High - Low > 1) {
    const std::int32_t Middle = Low + (High - Low) / 2;
    if (!TakeKey(Middle)) return false;
    const int Order = TIndexTree::CompareNumbers(Tree.GetLogicalPosition(), N);
    if (Order == 0) return true;
    if (Order < 0)
      Low = Middle;
    else
      High = Middle;
  }
  return TakeKey(High);
}

bool TFilterKeys::SkipKeys(std::int32_t N) {
  // A few single steps (those of a reposition that keeps the cursor before
  // the first or after the last record) walk while the keys are only due;
  // a run of steps is a walk through the set, which the keys shorten.
  if (Due && DueSteps < MaxDueFilterKeySteps) {
    ++DueSteps;
    return false;
  }
  if (N == 0) return Serves();
  return RunPasses([&] { return SkipKeysPass(N); });
}

bool TFilterKeys::SkipKeysPass(std::int32_t N) {
  const std::int32_t Last = Count() - 1;
  std::int64_t Target = 0;
  const char* Current = Tree.GetKey();
  if (Current == nullptr) {
    // Not on a key: the first step enters the set from the end it comes
    // from.
    Target = N > 0 ? static_cast<std::int64_t>(N) - 1 : static_cast<std::int64_t>(Last) + 1 + N;
  } else {
    // The remembered index is trusted only while it still holds the
    // current key: posts insert and remove keys before it.
    std::int32_t At = Tree.Filters().KeyIndex;
    bool On = At >= 0 && At <= Last &&
              CompareFilterKeys(Keys[static_cast<std::size_t>(At)], Current) == 0;
    if (!On) On = SearchFilterKeys(Current, At);
    // A current key outside the list lies just before key At.
    Target = static_cast<std::int64_t>(At) + N - (!On && N > 0 ? 1 : 0);
  }
  bool BeforeFirst = false;
  bool AfterLast = false;
  if (Target < 0) {
    Target = 0;
    BeforeFirst = true;
  } else if (Target > Last) {
    Target = Last;
    AfterLast = true;
  }
  if (!TakeKey(static_cast<std::int32_t>(Target))) return false;
  Tree.SetCracks(BeforeFirst, AfterLast);
  return true;
}

}  // namespace vorlex
