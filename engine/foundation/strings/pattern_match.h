// Pattern matching: the LIKE operator of the expression language ("%" any run,
// "_" one character, an optional escape character, the locale's character
// comparison) and the name matcher with "*" or "%" wildcards used for file,
// user and address masks. Both run in time proportional to the product of the
// text and pattern lengths at worst, whatever the pattern.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Value LIKE Pattern under the locale (0: bytes; otherwise the locale's
// collation ignoring accents, case counting). Escape 0 means none; the escape
// followed by "%", "_" or itself stands for that character.
bool LikeString(std::int32_t LocaleID, const char* Value, const char* Pattern, char Escape);

// Text against Pattern: "*" (or "%" and "_" with SqlWildcards) as wildcards,
// the first character of Escape (none when empty) making the next pattern
// character literal, the other characters compared exactly or ignoring case.
bool MatchString(const std::string& Text, const std::string& Pattern, bool SqlWildcards,
                 const std::string& Escape, bool CaseSensitive);

}  // namespace vorlex
