/*
 * Splits search words into text and prefix mark, and compares them with listed words by locale.
 */
#include "engine/cursor/textsearch/word_match.h"
#include "engine/cursor/textsearch/cursor_text_search.h"

#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

std::string_view TextBytes(const char* Text, std::int32_t Length) {
  if (Text == nullptr || Length < 1) return {};
  const std::string_view Bytes(Text, static_cast<std::size_t>(Length));
  // Without a zero byte nothing is cut, as the search then gives the largest position.
  return Bytes.substr(0, Bytes.find('\0'));
}

TSearchWord ParseSearchWord(std::string_view Word) {
  TSearchWord Result;
  // "data*" becomes the prefix "data", "*" alone an empty prefix that every word begins with, and
  // "a*b" stays a plain word.
  Result.Prefix = !Word.empty() && Word.back() == '*';
  Result.Text = std::string(Result.Prefix ? Word.substr(0, Word.size() - 1) : Word);
  return Result;
}

bool IsListed(const TLocaleStringList& List, std::string_view Text) {
  int Index = 0;
  return List.Find(Text, Index);
}

bool BeginsWith(std::int32_t LocaleID, std::string_view Word, std::string_view Prefix) {
  if (Prefix.empty()) return true;
  if (Word.size() < Prefix.size()) return false;
  return OSCompareStrings(LocaleID, Word.substr(0, Prefix.size()), Prefix, 0, true) == 0;
}

}  // namespace vorlex
