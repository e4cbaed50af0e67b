/*
 * Trims, cuts, repeats, searches and replaces NUL-terminated texts without allocating memory. No
 * function is told the size of its target, so the caller must provide the room; for ReplaceString,
 * CalculateReplaceSize is called first with the same three texts. Counting and replacing step
 * through the text in the same way, which keeps the computed size and the written text in
 * agreement.
 */
#include "engine/foundation/strings/c_strings.h"

#include <cstring>

namespace vorlex {

void TrimString(char* Text, char Character) {
  LeftTrimString(Text, Character);
  RightTrimString(Text, Character);
}

void LeftTrimString(char* Text, char Character) {
  // Character 0 would match the terminator and carry the scan past the end of the text.
  if (Character == 0) return;
  std::size_t skip = 0;
  while (Text[skip] == Character) ++skip;
  // The ranges overlap, hence memmove; the extra byte moves the terminator along.
  if (skip > 0) std::memmove(Text, Text + skip, std::strlen(Text + skip) + 1);
}

void RightTrimString(char* Text, char Character) {
  if (Character == 0) return;
  std::size_t length = std::strlen(Text);
  while (length > 0 && Text[length - 1] == Character) --length;
  Text[length] = 0;
}

void LeftString(const char* Source, std::int32_t N, char* Target) {
  const std::size_t length = std::strlen(Source);
  const std::size_t count = N <= 0 ? 0 : (static_cast<std::size_t>(N) < length ? N : length);
  // memmove lets Target be Source itself, so a text can be cut in place.
  std::memmove(Target, Source, count);
  Target[count] = 0;
}

void RightString(const char* Source, std::int32_t N, char* Target) {
  const std::size_t length = std::strlen(Source);
  const std::size_t count = N <= 0 ? 0 : (static_cast<std::size_t>(N) < length ? N : length);
  std::memmove(Target, Source + length - count, count);
  Target[count] = 0;
}

void RepeatString(const char* Source, std::int32_t N, char* Target) {
  const std::size_t length = std::strlen(Source);
  // Source and Target must not overlap, as the copies use memcpy. "ab" three times needs 7 bytes.
  const std::int32_t times = N <= 1 ? 1 : N;
  for (std::int32_t i = 0; i < times; ++i) {
    std::memcpy(Target + static_cast<std::size_t>(i) * length, Source, length);
  }
  Target[static_cast<std::size_t>(times) * length] = 0;
}

std::int32_t PosString(const char* SearchFor, const char* Text) {
  if (*SearchFor == 0) return 0;
  const char* found = std::strstr(Text, SearchFor);
  return found == nullptr ? 0 : static_cast<std::int32_t>(found - Text) + 1;
}

std::int32_t OccursString(const char* SearchFor, const char* Text) {
  const std::size_t searchLength = std::strlen(SearchFor);
  if (searchLength == 0) return 0;
  std::int32_t count = 0;
  for (const char* found = std::strstr(Text, SearchFor); found != nullptr;
       found = std::strstr(found + searchLength, SearchFor)) {
    ++count;
  }
  return count;
}

std::int32_t CalculateReplaceSize(const char* SearchFor, const char* Replacement,
                                  const char* Text) {
  const std::int64_t length = static_cast<std::int64_t>(std::strlen(Text));
  const std::int64_t difference = static_cast<std::int64_t>(std::strlen(Replacement)) -
                                  static_cast<std::int64_t>(std::strlen(SearchFor));
  // Replacing "-" by "--" in "a-b-c" gives 5 + 2 * 1 = 7.
  return static_cast<std::int32_t>(length + OccursString(SearchFor, Text) * difference);
}

void ReplaceString(const char* SearchFor, const char* Replacement, const char* Text, char* Target) {
  const std::size_t searchLength = std::strlen(SearchFor);
  // An empty SearchFor would match at every position without advancing, so the loop below would
  // not end.
  if (searchLength == 0 || std::strcmp(SearchFor, Replacement) == 0) {
    std::memmove(Target, Text, std::strlen(Text) + 1);
    return;
  }
  const std::size_t replacementLength = std::strlen(Replacement);
  char* out = Target;
  const char* rest = Text;
  for (const char* found = std::strstr(rest, SearchFor); found != nullptr;
       found = std::strstr(rest, SearchFor)) {
    const std::size_t before = static_cast<std::size_t>(found - rest);
    std::memcpy(out, rest, before);
    out += before;
    std::memcpy(out, Replacement, replacementLength);
    out += replacementLength;
    // Continues in Text behind the match; inserted text is not searched again, so replacing "a" by
    // "aa" ends.
    rest = found + searchLength;
  }
  std::memcpy(out, rest, std::strlen(rest) + 1);
}

}  // namespace vorlex
