// The word predicates behind TEXTSEARCH and TEXTOCCURS, over one field text:
// the search text's words (with "*" kept) against the field text's distinct
// words and their counts.
#include <vector>

#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/cursor/textsearch/word_match.h"

namespace vorlex {

namespace {

// Which field words the search words match, and whether every searchable
// search word found one. No searchable word: nothing matches.
struct TWordMatches {
  std::vector<bool> Matched;  // by field word
  bool AllFound = false;
};

TWordMatches MatchWords(const TLocaleStringList& Search, const TLocaleStringList& Field,
                        const TLocaleStringList& StopWords) {
  TWordMatches Result;
  Result.Matched.assign(static_cast<std::size_t>(Field.Count()), false);
  bool Searchable = false;
  bool AllFound = true;
  for (int i = 0; i < Search.Count(); ++i) {
    const TSearchWord Word = ParseSearchWord(Search.Strings(i));
    if (!Word.Prefix && IsListed(StopWords, Word.Text)) continue;
    Searchable = true;
    bool Found = false;
    ForEachMatch(Field, Word, [&](int Index) {
      // A stop word of the text has no key, so a prefix finds it no more
      // here than through the index.
      if (Word.Prefix && IsListed(StopWords, Field.Strings(Index))) return;
      Result.Matched[static_cast<std::size_t>(Index)] = true;
      Found = true;
    });
    AllFound = AllFound && Found;
  }
  Result.AllFound = Searchable && AllFound;
  return Result;
}

}  // namespace

bool TCursorTextSearch::TextSearch(std::uint16_t FieldNo, const std::string& FieldName,
                                   std::string_view SearchText, std::string_view FieldText) {
  static_cast<void>(FieldNo);  // the words alone decide
  TLocaleStringList Search;
  TLocaleStringList Field;
  CreateWordsList(FieldName, SearchText, Search, true);
  FieldWords(FieldName, FieldText, Field);
  return MatchWords(Search, Field, StopWords).AllFound;
}

std::int32_t TCursorTextSearch::TextOccurs(std::uint16_t FieldNo, const std::string& FieldName,
                                           std::string_view SearchText,
                                           std::string_view FieldText) {
  static_cast<void>(FieldNo);
  TLocaleStringList Search;
  TLocaleStringList Field;
  CreateWordsList(FieldName, SearchText, Search, true);
  FieldWords(FieldName, FieldText, Field);
  const TWordMatches Matches = MatchWords(Search, Field, StopWords);
  std::int32_t Count = 0;
  for (int i = 0; i < Field.Count(); ++i)
    if (Matches.Matched[static_cast<std::size_t>(i)])
      Count += static_cast<std::int32_t>(Field.Objects(i));
  return Count;
}

}  // namespace vorlex
