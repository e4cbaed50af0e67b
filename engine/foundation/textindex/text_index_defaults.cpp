// The default full-text parameters.
#include "engine/foundation/textindex/text_index_defaults.h"

namespace vorlex {

namespace {

constexpr const char* DefaultStopWords[] = {
    "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

}  // namespace

TCharSet GetDefaultTextIndexSpaceChars() {
  TCharSet Set;
  // The counter is an int because a char could not count up to 255 where it is signed. Code 0 is
  // left out of the set.
  for (int Code = 1; Code <= 255; ++Code) {
    const char C = static_cast<char>(Code);
    // Codes up to 32 go in whatever IsSpace answers for them.
    if (Code <= 32 || IsSpace(C)) Set.Include(C);
  }
  return Set;
}

TCharSet GetDefaultTextIndexIncludeChars() {
  TCharSet Set;
  // Starting at 33 keeps the codes that the space set takes unconditionally out of this one.
  for (int Code = 33; Code <= 255; ++Code) {
    const char C = static_cast<char>(Code);
    if (IsAlphaNumeric(C)) Set.Include(C);
  }
  return Set;
}

void GetDefaultTextIndexParams(TEngineStringList& StopWords, TCharSet& SpaceChars,
                               TCharSet& IncludeChars) {
  // Drops words the caller's list already holds, so repeated calls don't accumulate.
  StopWords.Clear();
  for (const char* Word : DefaultStopWords) StopWords.Add(Word);
  SpaceChars = GetDefaultTextIndexSpaceChars();
  IncludeChars = GetDefaultTextIndexIncludeChars();
}

}  // namespace vorlex
