/*
 * Converts between separated text and string lists, and compares, edits and copies lists through
 * their own operations. Splitting relies on Extract consuming its input piece by piece.
 */
#include "engine/foundation/strings/string_lists.h"

#include "engine/foundation/strings/locale_calls.h"
#include "engine/foundation/strings/text_utils.h"

namespace vorlex {

void StringToList(const std::string& Text, const std::string& Separator, TEngineStringList& List) {
  List.Clear();
  // Extract shortens its argument, hence the copy. With ",", "a,,b" gives "a", "" and "b".
  std::string rest = Text;
  while (!rest.empty()) List.Add(Extract(rest, Separator));
}

std::string ListToString(const TEngineStringList& List, const std::string& Separator) {
  std::string result;
  for (int i = 0; i < List.Count(); ++i) {
    // The test is on the text, not the index, so leading empty items leave no separator: "", "a"
    // gives "a".
    if (!result.empty()) result += Separator;
    result += List.Strings(i);
  }
  return result;
}

bool CompareTStrings(std::int32_t LocaleID, const TEngineStringList* List1,
                     const TEngineStringList* List2) {
  if (List1 == nullptr || List2 == nullptr) return List1 == List2;
  if (List1->Count() != List2->Count()) return false;
  for (int i = 0; i < List1->Count(); ++i) {
    if (!SameTextIgnoringCase(LocaleID, List1->Strings(i), List2->Strings(i))) return false;
  }
  return true;
}

bool RemoveFromTStrings(const std::string& Item, TEngineStringList& List) {
  const int index = List.IndexOf(Item);
  if (index < 0) return false;
  List.Delete(index);
  return true;
}

void CopyList(const TEngineStringList& Source, TEngineStringList& Target) {
  if (&Source == &Target) return;
  // Saved before the assignment so that the target's own settings can be put back afterwards.
  const bool sorted = Target.Sorted();
  const TEngineDuplicates duplicates = Target.Duplicates();
  Target = Source;
  Target.SetDuplicates(duplicates);
  if (Target.Sorted() != sorted) Target.SetSorted(sorted);
}

}  // namespace vorlex
