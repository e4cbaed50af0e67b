// How one search word meets the words of a sorted word list: a word ending
// in "*" matches every listed word that begins with the rest (all words for
// "*" alone), compared by the list's locale without regard to case; any
// other word matches the listed word equal to it. The record-by-record
// predicates and the index-served search share it.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/locale/locale_string_list.h"

namespace vorlex {

struct TSearchWord {
  std::string Text;     // without a trailing "*"
  bool Prefix = false;  // the word ended in "*"
};

TSearchWord ParseSearchWord(std::string_view Word);

// Whether Text is in List (by its locale, without regard to case).
bool IsListed(const TLocaleStringList& List, std::string_view Text);

// Whether Word begins with Prefix under Locale, without regard to case.
bool BeginsWith(std::int32_t LocaleID, std::string_view Word, std::string_view Prefix);

// Calls Match(index) for every word of List that Word matches, in list order.
template <typename TMatch>
void ForEachMatch(const TLocaleStringList& List, const TSearchWord& Word, TMatch Match) {
  if (!Word.Prefix) {
    int Index = 0;
    if (List.Find(Word.Text, Index)) Match(Index);
    return;
  }
  for (int i = 0; i < List.Count(); ++i)
    if (BeginsWith(List.GetLocaleID(), List.Strings(i), Word.Text)) Match(i);
}

}  // namespace vorlex
