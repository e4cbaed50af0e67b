// Word splitting of full-text indexing and search.
#include "engine/foundation/textindex/word_list.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/textindex/text_index_filters.h"

namespace vorlex {

namespace {

// Fills a counted list in three steps instead of bumping counts in place,
// since the list offers no way to change an item's object: every distinct
// word first, then the occurrences by the settled positions, then the list
// again with the counts (appended in order, so each add is at the end).
void FillCounted(TEngineStringList& List, const std::vector<std::string>& Words) {
  for (const std::string& Word : Words) List.Add(Word);
  std::vector<std::intptr_t> Counts(static_cast<std::size_t>(List.Count()), 0);
  for (const std::string& Word : Words) {
    int Index = 0;
    if (List.Find(Word, Index)) ++Counts[static_cast<std::size_t>(Index)];
  }
  std::vector<std::string> Distinct;
  Distinct.reserve(Counts.size());
  for (int Index = 0; Index < List.Count(); ++Index) Distinct.push_back(List.Strings(Index));
  List.Clear();
  for (std::size_t Index = 0; Index < Distinct.size(); ++Index)
    List.AddObject(Distinct[Index], std::min(Counts[Index], MaxTextWordCount));
}

}  // namespace

void BuildWordList(const TTextIndexCallbacks& Callbacks, const std::string& TableName,
                   const std::string& FieldName, std::string_view Text, TEngineStringList& List,
                   const TCharSet& SpaceChars, const TCharSet& IncludeChars,
                   TWordListOptions Options) {
  List.Clear();
  if (Options.CountWords) {
    List.SetDuplicates(TEngineDuplicates::dupIgnore);
    List.SetSorted(true);
  } else {
    List.SetSorted(false);
  }
  std::vector<std::string> Counted;
  std::string Word;
  std::size_t WordStart = 0;
  const auto Finish = [&] {
    if (TextIndexTokenFilter(Callbacks, TableName, FieldName, Word)) {
      if (Options.CountWords)
        Counted.push_back(Word);
      else
        List.AddObject(Word, static_cast<std::intptr_t>(WordStart));
    }
    Word.clear();
  };
  for (std::size_t Position = 0; Position < Text.size(); ++Position) {
    const char C = Text[Position];
    const bool Star = C == '*' && Options.Wildcard;
    if (!SpaceChars.Contains(C) || Star) {
      if ((IncludeChars.Contains(C) || Star) && Word.size() < MaxTextWordLength) {
        if (Word.empty()) WordStart = Position;
        Word.push_back(C);
      }
    } else if (!Word.empty()) {
      Finish();
    }
  }
  if (!Word.empty()) Finish();
  if (Options.CountWords) FillCounted(List, Counted);
}

}  // namespace vorlex
