/*
 * Cuts, pads, searches, splits and quotes texts by building new strings. Extract and RightExtract
 * also shorten the caller's text, so repeated calls walk through a separated list from either end.
 * Positions are 1-based with 0 for "not found", and are converted to and from the 0-based offsets
 * of std::string at the edges of each function.
 */
#include "engine/foundation/strings/text_utils.h"

namespace vorlex {

std::string PadLeft(const std::string& Text, std::int32_t Length, char Character) {
  if (Length <= static_cast<std::int32_t>(Text.size())) return Text;
  return std::string(static_cast<std::size_t>(Length) - Text.size(), Character) + Text;
}

std::string PadRight(const std::string& Text, std::int32_t Length, char Character) {
  if (Length <= static_cast<std::int32_t>(Text.size())) return Text;
  return Text + std::string(static_cast<std::size_t>(Length) - Text.size(), Character);
}

std::string Replicate(const std::string& Text, std::int32_t Count) {
  std::string result;
  if (Count <= 0) return result;
  result.reserve(Text.size() * static_cast<std::size_t>(Count));
  for (std::int32_t i = 0; i < Count; ++i) result += Text;
  return result;
}

std::string GetLeft(const std::string& Text, std::int32_t Count) {
  if (Count <= 0) return {};
  return Text.substr(0, static_cast<std::size_t>(Count));
}

std::string GetRight(const std::string& Text, std::int32_t Count) {
  if (Count <= 0) return {};
  // Must come before the subtraction below, which is unsigned and would wrap for a Count larger
  // than the text.
  if (static_cast<std::size_t>(Count) >= Text.size()) return Text;
  return Text.substr(Text.size() - static_cast<std::size_t>(Count));
}

std::string Substr(const std::string& Text, std::int32_t Start, std::int32_t Count) {
  if (Count <= 0) return {};
  if (Start < 1) {
    // Positions before the text hold nothing: they use up part of the count.
    const std::int64_t shortfall = 1 - static_cast<std::int64_t>(Start);
    if (shortfall >= Count) return {};
    Count = static_cast<std::int32_t>(Count - shortfall);
    Start = 1;
  }
  // Keeps substr from throwing on a start beyond the end; Start equal to the size still yields the
  // last character.
  if (static_cast<std::size_t>(Start) > Text.size()) return {};
  return Text.substr(static_cast<std::size_t>(Start) - 1, static_cast<std::size_t>(Count));
}

std::int32_t At(const std::string& SearchFor, const std::string& Text) {
  // std::string finds an empty text at offset 0, which would be reported as position 1; here it
  // counts as absent.
  if (SearchFor.empty()) return 0;
  const std::size_t found = Text.find(SearchFor);
  return found == std::string::npos ? 0 : static_cast<std::int32_t>(found) + 1;
}

std::int32_t Rat(const std::string& SearchFor, const std::string& Text) {
  if (SearchFor.empty()) return 0;
  const std::size_t found = Text.rfind(SearchFor);
  return found == std::string::npos ? 0 : static_cast<std::int32_t>(found) + 1;
}

std::string Extract(std::string& Text, const std::string& Separator) {
  // An empty separator would match at offset 0 and erase nothing, so a caller looping until Text
  // is empty, as StringToList does, would never finish.
  const std::size_t found = Separator.empty() ? std::string::npos : Text.find(Separator);
  std::string part;
  if (found == std::string::npos) {
    // Swapping with the empty part hands over the whole text and empties Text in one step.
    part.swap(Text);
    return part;
  }
  part = Text.substr(0, found);
  Text.erase(0, found + Separator.size());
  return part;
}

std::string RightExtract(std::string& Text, const std::string& Separator) {
  const std::size_t found = Separator.empty() ? std::string::npos : Text.rfind(Separator);
  std::string part;
  if (found == std::string::npos) {
    part.swap(Text);
    return part;
  }
  // The part is copied out before erase cuts the separator and everything after it from Text.
  part = Text.substr(found + Separator.size());
  Text.erase(found);
  return part;
}

std::string StripCRLFs(const std::string& Text) {
  std::string result;
  result.reserve(Text.size());
  for (const char c : Text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

std::string StripQuotes(const std::string& Text) {
  std::string result;
  result.reserve(Text.size());
  for (const char c : Text) {
    if (c != '"' && c != '\'') result += c;
  }
  return result;
}

std::string ExpandQuotes(char Quote, const std::string& Text) {
  if (Quote != '"' && Quote != '\'') return Text;
  std::string result;
  result.reserve(Text.size() + 8);
  for (const char c : Text) {
    result += c;
    if (c == Quote) result += c;
  }
  return result;
}

namespace {

// Makes every doubled Quote single, scanning from the end of the text.
std::string UndoubleFromEnd(char Quote, const std::string& Text) {
  // Characters are collected back to front and turned round at the end. Each quote absorbs at most
  // one equal neighbour on its left, so three in a row become two, not one.
  std::string reversed;
  reversed.reserve(Text.size());
  std::size_t i = Text.size();
  while (i > 0) {
    --i;
    reversed += Text[i];
    if (Text[i] == Quote && i > 0 && Text[i - 1] == Quote) --i;
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace

std::string ConvertQuotes(char Quote, const std::string& Text) {
  if (Quote == '"' || Quote == '\'') return UndoubleFromEnd(Quote, Text);
  // The two passes don't affect each other, since each one drops only its own kind of quote.
  return UndoubleFromEnd('\'', UndoubleFromEnd('"', Text));
}

std::string ConvertToLiteral(const std::string& Text) {
  std::string result = "'";
  for (const char c : Text) {
    // Where char is signed, codes from 128 up are negative and would pass the "below 32" test
    // without this conversion.
    const unsigned char code = static_cast<unsigned char>(c);
    if (c == '\'') {
      result += "''";
    } else if (code < 32) {
      // Closes the literal, adds the code and reopens it: a, line feed, b becomes 'a'+#10+'b'.
      result += "'+#" + std::to_string(code) + "+'";
    } else {
      result += c;
    }
  }
  result += "'";
  return result;
}

std::string ParseOriginTable(const std::string& Origin) {
  const std::size_t dot = Origin.find('.');
  return dot == std::string::npos ? std::string() : Origin.substr(0, dot);
}

std::string ParseOriginField(const std::string& Origin) {
  const std::size_t dot = Origin.find('.');
  // Only the first dot splits, so "a.b.c" gives the field "b.c" and the table "a".
  return dot == std::string::npos ? std::string() : Origin.substr(dot + 1);
}

}  // namespace vorlex
