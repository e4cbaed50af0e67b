#include "engine/foundation/strings/pattern_match.h"

#include <cstring>

#include "engine/foundation/strings/locale_calls.h"

namespace vorlex {

namespace {

// True when Pattern holds nothing but unescaped "%" characters.
bool OnlyPercents(const char* Pattern, char Escape) {
  for (; *Pattern != 0; ++Pattern) {
    if (*Pattern != '%' || (Escape != 0 && *Pattern == Escape)) return false;
  }
  return true;
}

// The literal character the pattern element at Pattern stands for, or 0
// when it is a wildcard, an escape with nothing after it or the end.
char LiteralAt(const char* Pattern, char Escape) {
  if (Escape != 0 && *Pattern == Escape) return Pattern[1];
  if (*Pattern == '%' || *Pattern == '_') return 0;
  return *Pattern;
}

// The first position from Value on whose character equals Literal under the
// class table (bytes when none); null when the value holds none. A literal
// that no other character equals is searched for as a byte.
const char* FindLiteral(const char* Value, char Literal, const std::uint8_t* Classes) {
  if (Classes == nullptr || Classes[kCharAloneFlags + static_cast<std::uint8_t>(Literal)] != 0) {
    return std::strchr(Value, Literal);
  }
  const std::uint8_t Wanted = Classes[static_cast<std::uint8_t>(Literal)];
  for (; *Value != 0; ++Value) {
    if (*Value == Literal || Classes[static_cast<std::uint8_t>(*Value)] == Wanted) return Value;
  }
  return nullptr;
}

}  // namespace

bool LikeString(std::int32_t LocaleID, const char* Value, const char* Pattern, char Escape) {
  // One backtracking point: the last "%" seen and the value position it was
  // reached at. A mismatch lets that "%" take more characters, up to the next
  // occurrence of the literal that follows it; earlier "%" never need to,
  // which keeps the work to text length times pattern length.
  // Characters compare by the locale's collation, accents ignored; a class
  // table built once per locale answers that without a collation call.
  const std::uint8_t* classes =
      (LocaleID & 0xFFFF) == 0 ? nullptr : NoAccentCharClasses(LocaleID & 0xFFFF);
  const char* v = Value;
  const char* p = Pattern;
  const char* starPattern = nullptr;
  const char* starValue = nullptr;
  for (;;) {
    if (p[0] == '%' && p[1] == 0) return true;
    if (*v == 0) {
      // The value is used up: only "%" may be left (or nothing).
      if (OnlyPercents(p, Escape)) return true;
    } else if (*p != 0) {
      const char* current = p;
      bool literal = false;
      if (Escape != 0 && *current == Escape) {
        ++current;
        literal = true;
      }
      if (*current == 0) {
        // An escape that ends the pattern stands for nothing: a mismatch.
      } else if (!literal && *current == '%') {
        starPattern = current;
        starValue = v;
        p = current + 1;
        // The "%" can only end where the literal after it occurs.
        if (const char Next = LiteralAt(p, Escape); Next != 0) {
          starValue = FindLiteral(v, Next, classes);
          if (starValue == nullptr) return false;
          v = starValue;
        }
        continue;
      } else if (!literal && *current == '_') {
        ++v;
        p = current + 1;
        continue;
      } else if (*v == *current ||
                 (classes != nullptr && classes[static_cast<std::uint8_t>(*v)] ==
                                            classes[static_cast<std::uint8_t>(*current)])) {
        ++v;
        p = current + 1;
        continue;
      }
    }
    // Mismatch, or only one of value and pattern used up.
    if (starPattern == nullptr || *starValue == 0) return false;
    ++starValue;
    p = starPattern + 1;
    // Straight to the next occurrence of the literal after the "%".
    if (const char Next = LiteralAt(p, Escape); Next != 0) {
      starValue = FindLiteral(starValue, Next, classes);
      if (starValue == nullptr) return false;
    }
    v = starValue;
  }
}

bool MatchString(const std::string& Text, const std::string& Pattern, bool SqlWildcards,
                 const std::string& Escape, bool CaseSensitive) {
  const char wildcard = SqlWildcards ? '%' : '*';
  const bool hasEscape = Escape.size() == 1;
  const char escape = hasEscape ? Escape[0] : 0;
  const std::size_t textLength = Text.size();
  const std::size_t patternLength = Pattern.size();
  // Greedy matching with the last wildcard as the only backtracking point.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t starPattern = std::string::npos;
  std::size_t starText = 0;
  for (;;) {
    if (patternLength - p == 1 && Pattern[p] == wildcard) return true;
    if (t == textLength) {
      bool onlyWildcards = true;
      for (std::size_t i = p; i < patternLength && onlyWildcards; ++i) {
        onlyWildcards = Pattern[i] == wildcard;
      }
      if (onlyWildcards) return true;
    } else if (p < patternLength) {
      const char c = Pattern[p];
      if (hasEscape && c == escape && patternLength - p >= 2) {
        if (Pattern[p + 1] == Text[t]) {
          ++t;
          p += 2;
          continue;
        }
      } else if (c == wildcard) {
        starPattern = p;
        starText = t;
        ++p;
        continue;
      } else if ((SqlWildcards && c == '_') || SameUserChar(Text[t], c, CaseSensitive)) {
        ++t;
        ++p;
        continue;
      }
    }
    // Mismatch: the last wildcard takes one more character, if any is left.
    if (starPattern == std::string::npos || starText >= textLength) return false;
    t = ++starText;
    p = starPattern + 1;
  }
}

}  // namespace vorlex
