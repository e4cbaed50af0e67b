/*
 * Checks the two wildcard matchers, LikeString and MatchString, first against tables of
 * hand-written cases and then against independent answers on random strings. The independent
 * answers come from two plain recursive functions that spell out the rules and from SQLite's own
 * LIKE. The random generators start from fixed seeds, so a failing case turns up again on the next
 * run. Their strings are short and use few distinct characters, because otherwise nearly all
 * random pairs would fail to match and prove little. A last kind of test uses a very long value to
 * show that many wildcards do not blow up the running time.
 */
#include "engine/foundation/strings/pattern_match.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

namespace vorlex {
namespace {

// The Windows language identifier for US English. Passing it selects the comparison that ignores
// accents, while locale 0 compares bytes.
constexpr std::int32_t kEnglishUS = 0x0409;

// One LIKE case. Value and Pattern are C strings, so a row cannot contain character 0, and an
// Escape of 0 means that no escape character is in force.
struct LikeRow {
  const char* Value;
  const char* Pattern;
  char Escape;
  bool Expected;
};

TEST(LikeString, TableOfCasesUnderLocaleZero) {
  const LikeRow rows[] = {
      {"abc", "a%c", 0, true},
      {"abc", "%", 0, true},
      {"abc", "___", 0, true},
      {"abc", "abc%%", 0, true},
      {"", "%", 0, true},
      {"", "%%", 0, true},
      {"", "", 0, true},
      {"abc", "ab", 0, false},
      {"abc", "a_", 0, false},
      {"ab", "abc", 0, false},
      {"", "_", 0, false},
      {"abc", "", 0, false},
      // "%" and "_" at either end.
      {"abc", "%c", 0, true},
      {"abc", "a%", 0, true},
      {"abc", "%b%", 0, true},
      {"abc", "_bc", 0, true},
      {"abc", "ab_", 0, true},
      {"abc", "_b_", 0, true},
      {"abc", "%_", 0, true},
      {"abc", "_%", 0, true},
      {"a", "_%_", 0, false},
      {"abc", "%d%", 0, false},
      {"abcabd", "%abd", 0, true},
      {"abcab", "%ab", 0, true},
      {"aaa", "a%a%a", 0, true},
      {"aa", "a%a%a", 0, false},
      {"mississippi", "%iss%ppi", 0, true},
      {"mississippi", "m%iss%iss%", 0, true},
      {"mississippi", "m%iss%iss%iss%", 0, false},
      // Case and accents count under locale 0.
      {"ABC", "abc", 0, false},
      {"\xE9t\xE9", "ete", 0, false},
      // Escapes.
      {"50%", "50\\%", '\\', true},
      {"500", "50\\%", '\\', false},
      {"a\\b", "a\\\\b", '\\', true},
      {"a_c", "a\\_c", '\\', true},
      {"abc", "a\\_c", '\\', false},
      {"100% sure", "%!%%", '!', true},
      {"100 sure", "%!%%", '!', false},
      {"abc", "abc\\", '\\', false},  // a trailing escape stands for nothing
      {"a%", "a%", '\\', true},
  };
  for (const LikeRow& row : rows) {
    // The escape is printed as a number, because 0 would otherwise put a zero byte into the
    // failure message.
    EXPECT_EQ(LikeString(0, row.Value, row.Pattern, row.Escape), row.Expected)
        << "'" << row.Value << "' LIKE '" << row.Pattern << "' escape " << int(row.Escape);
  }
}

// The accented letters are single bytes of the Windows Latin code page: \xE9 is é, \xEF is ï and
// \xC9 is É. One "_" therefore covers one accented letter.
TEST(LikeString, WindowsLocaleIgnoresAccentsButNotCase) {
  EXPECT_TRUE(LikeString(kEnglishUS, "\xE9", "e", 0));  // é matches e
  EXPECT_TRUE(LikeString(kEnglishUS, "caf\xE9", "cafe", 0));
  EXPECT_TRUE(LikeString(kEnglishUS, "r\xE9sum\xE9", "%sum_", 0));
  EXPECT_FALSE(LikeString(kEnglishUS, "A", "a", 0));
  EXPECT_FALSE(LikeString(kEnglishUS, "Cafe", "cafe", 0));
  EXPECT_FALSE(LikeString(0, "\xE9", "e", 0));
  // After "%" the search for the next literal compares the same way.
  EXPECT_TRUE(LikeString(kEnglishUS, "caf\xE9 au lait", "%e%t", 0));
  // "%" takes "na", "i" matches ï, "_" takes "v" and "e" matches the end.
  EXPECT_TRUE(LikeString(kEnglishUS, "na\xEFve", "%i_e", 0));
  // É differs from "e" in case as well as in accent, and the case difference alone is enough to
  // refuse the match.
  EXPECT_FALSE(LikeString(kEnglishUS, "CAF\xC9", "%e", 0));
  EXPECT_FALSE(LikeString(0, "caf\xE9 au lait", "%e%t", 0));
}

// Standard LIKE, straight from its definition: "%" any run, "_" one
// character, the escape making the next character literal; a lone trailing
// escape matches nothing.
bool ReferenceLike(const std::string& Value, std::size_t V, const std::string& Pattern,
                   std::size_t P, char Escape) {
  // With the pattern used up, the match holds only if no value characters are left: "abc" against
  // "ab" fails here.
  if (P == Pattern.size()) return V == Value.size();
  const char c = Pattern[P];
  // The escape is tested before the wildcards, so an escaped "%" or "_" is compared as a plain
  // character and never reaches the branches below.
  if (Escape != 0 && c == Escape) {
    if (P + 1 == Pattern.size()) return false;
    return V < Value.size() && Value[V] == Pattern[P + 1] &&
           ReferenceLike(Value, V + 1, Pattern, P + 2, Escape);
  }
  if (c == '%') {
    // The loop includes skip == Value.size(), so "%" can take an empty run as well as the whole
    // rest. For value "" and pattern "%", skip 0 already reaches the end of both strings and gives
    // true.
    for (std::size_t skip = V; skip <= Value.size(); ++skip) {
      if (ReferenceLike(Value, skip, Pattern, P + 1, Escape)) return true;
    }
    return false;
  }
  // This test has to follow the "%" branch, since "%" may still match when the value is used up,
  // whereas "_" and a literal each need a character.
  if (V == Value.size()) return false;
  if (c == '_' || c == Value[V]) return ReferenceLike(Value, V + 1, Pattern, P + 1, Escape);
  return false;
}

// Values draw from the wildcard and escape characters too, so that an escaped "%" or "_" in a
// pattern has something to match.
TEST(LikeString, AgreesWithTheDefinitionOnRandomCases) {
  std::mt19937 random(42);
  const char valueChars[] = "ab%_\\";
  const char patternChars[] = "ab%_\\";
  for (int i = 0; i < 100000; ++i) {
    std::string value;
    std::string pattern;
    // The length, 0 to 6, is drawn once when the loop starts, so empty values and empty patterns
    // occur as well.
    for (int n = static_cast<int>(random() % 7); n > 0; --n) value += valueChars[random() % 5];
    for (int n = static_cast<int>(random() % 7); n > 0; --n) {
      // Letters more often than wildcards, so that matches happen.
      pattern += random() % 2 ? valueChars[random() % 2] : patternChars[random() % 5];
    }
    const char escape = random() % 2 ? '\\' : 0;
    // ASSERT stops at the first disagreement, so a broken matcher reports one case and not
    // thousands.
    ASSERT_EQ(LikeString(0, value.c_str(), pattern.c_str(), escape),
              ReferenceLike(value, 0, pattern, 0, escape))
        << "'" << value << "' LIKE '" << pattern << "' escape " << int(escape);
  }
}

// SQLite's LIKE as a peer. It folds ASCII case and the engine does not, so
// values and patterns hold no upper-case letters; on those both define the
// same answer, under locale 0 (bytes) and under a Windows locale (the class
// table's path), with and without an escape.
TEST(LikeString, AgreesWithSqliteOnRandomAsciiCases) {
  // A separate seed and longer strings than in the test above: values of up to 11 characters and
  // patterns of up to 7, before a piece of the value is added.
  std::mt19937 random(1234);
  const std::string letters = "ab0.";
  const std::string wildcards = "%_\\";
  int matches = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string value;
    std::string pattern;
    for (int n = static_cast<int>(random() % 12); n > 0; --n) {
      // Seven characters in eight are letters; the rest are wildcard or escape characters standing
      // as data in the value.
      value += random() % 8 ? letters[random() % letters.size()]
                            : wildcards[random() % wildcards.size()];
    }
    for (int n = static_cast<int>(random() % 8); n > 0; --n) {
      pattern += random() % 3 ? letters[random() % letters.size()]
                              : wildcards[random() % wildcards.size()];
    }
    // Sometimes a piece of the value itself, so that long matches happen.
    if (random() % 4 == 0 && !value.empty()) {
      // The condition above keeps value.size() from being 0, which would make the remainder
      // undefined. The piece never runs past the end: for "ab0" and from 1, its length is drawn
      // from 0 to 2.
      const std::size_t from = random() % value.size();
      pattern = "%" + value.substr(from, random() % (value.size() - from + 1)) + pattern;
    }
    const char escape = random() % 2 ? '\\' : 0;
    // sqlite3_strlike takes the pattern first and returns 0 for a match, so both the argument
    // order and the sense of the result are turned round here compared with LikeString.
    const bool theirs = sqlite3_strlike(pattern.c_str(), value.c_str(), escape) == 0;
    matches += theirs;
    ASSERT_EQ(LikeString(0, value.c_str(), pattern.c_str(), escape), theirs)
        << "'" << value << "' LIKE '" << pattern << "' escape " << int(escape);
    // The same answer is expected under the locale, because these strings hold no accented letters
    // that it could treat as equal.
    ASSERT_EQ(LikeString(kEnglishUS, value.c_str(), pattern.c_str(), escape), theirs)
        << "'" << value << "' LIKE '" << pattern << "' escape " << int(escape) << " (locale)";
  }
  // Without this check a generator that hardly ever produced a match would let a matcher pass that
  // always answers false. The bound is 5 percent of the 200000 cases.
  EXPECT_GT(matches, 10000);  // both answers occur often
}

// The value has no "b", so a matcher that goes back and retries each earlier "%" after a failure
// would try every way of spreading the wildcards over 20000 characters. No time is measured; such
// a matcher shows itself by not finishing.
TEST(LikeString, ManyWildcardsDoNotTakeExponentialTime) {
  const std::string value(20000, 'a');
  EXPECT_FALSE(LikeString(0, value.c_str(), "%a%a%a%a%a%a%a%a%a%a%a%a%b", 0));
  EXPECT_TRUE(LikeString(0, value.c_str(), "%a%a%a%a%a%a%a%a%a%a%a%a%a", 0));
  EXPECT_FALSE(MatchString(value, "*a*a*a*a*a*a*a*a*a*a*a*a*b", false, "", true));
  EXPECT_FALSE(MatchString(value, "%a%a%a%a%a%a%a%a%a%a%a%a%b", true, "", true));
}

// One MatchString case. Sql true makes "%" and "_" the wildcards; Sql false leaves "*" as the only
// one. Escape is a string here, unlike in LikeRow, and "" means none.
struct MatchRow {
  const char* Text;
  const char* Pattern;
  bool Sql;
  const char* Escape;
  bool CaseSensitive;
  bool Expected;
};

// The rows with \xC9 and \xE9 separate two rules: without case sensitivity É equals é, but é still
// does not equal "e".
TEST(MatchString, TableOfCases) {
  const MatchRow rows[] = {
      {"table.dat", "*.dat", false, "", false, true},
      {"TABLE.DAT", "*.dat", false, "", false, true},
      {"TABLE.DAT", "*.dat", false, "", true, false},
      {"abc", "a_c", true, "", true, true},
      {"abc", "a_c", false, "", true, false},
      {"a_c", "a_c", false, "", true, true},
      {"anything", "*", false, "", true, true},
      {"anything", "%", true, "", true, true},
      {"", "*", false, "", true, true},
      {"", "**", false, "", true, true},
      {"", "", false, "", true, true},
      {"", "a*", false, "", true, false},
      {"abc", "", false, "", true, false},
      {"abc", "a*", false, "", true, true},
      {"abc", "*c", false, "", true, true},
      {"abc", "*b*", false, "", true, true},
      {"abc", "a%c", false, "", true, false},  // "%" is no wildcard in plain mode
      {"a*c", "a\\*c", false, "\\", true, true},
      {"abc", "a\\*c", false, "\\", true, false},
      {"a%", "a!%", true, "!", true, true},
      {"ab", "a!%", true, "!", true, false},
      {"user@host", "user@*", false, "", false, true},
      {"\xC9T\xC9", "\xE9t\xE9", false, "", false, true},  // case folds beyond ASCII
      {"\xC9T\xC9", "\xE9t\xE9", false, "", true, false},
      {"ete", "\xE9t\xE9", false, "", false, false},  // accents count
  };
  for (const MatchRow& row : rows) {
    EXPECT_EQ(MatchString(row.Text, row.Pattern, row.Sql, row.Escape, row.CaseSensitive),
              row.Expected)
        << "'" << row.Text << "' ~ '" << row.Pattern << "' sql " << row.Sql;
  }
}

// The matcher as a literal recursion over first characters (exponential, for
// short inputs only), case-sensitive.
bool ReferenceMatch(const std::string& Text, const std::string& Pattern, bool Sql,
                    const std::string& Escape) {
  const char wildcard = Sql ? '%' : '*';
  // This comes before the escape test, so a lone wildcard matches any text even when the same
  // character is the escape: pattern "*" with escape "*" matches "ab".
  if (Pattern.size() == 1 && Pattern[0] == wildcard) return true;
  // An empty text matches a pattern made only of wildcards, or an empty one. The escape plays no
  // part here either, so "%%" with escape "%" matches "" in SQL mode.
  if (Text.empty()) return Pattern.find_first_not_of(wildcard) == std::string::npos;
  if (Pattern.empty()) return false;
  // Only a one-character escape counts, so "!!" switches escaping off. An escape at the very end
  // of the pattern falls through and is compared as an ordinary character: "a!" matches the text
  // "a!" with escape "!". LikeString differs, as a trailing escape there matches nothing.
  if (Escape.size() == 1 && Pattern[0] == Escape[0] && Pattern.size() >= 2) {
    return Pattern[1] == Text[0] && ReferenceMatch(Text.substr(1), Pattern.substr(2), Sql, Escape);
  }
  if (Pattern[0] == wildcard) {
    // Either the wildcard takes nothing and is dropped, or it takes one character and stays for
    // more. The text is not empty at this point, so both branches shorten one of the strings and
    // the recursion ends.
    return ReferenceMatch(Text, Pattern.substr(1), Sql, Escape) ||
           ReferenceMatch(Text.substr(1), Pattern, Sql, Escape);
  }
  if (Sql && Pattern[0] == '_')
    return ReferenceMatch(Text.substr(1), Pattern.substr(1), Sql, Escape);
  return Pattern[0] == Text[0] && ReferenceMatch(Text.substr(1), Pattern.substr(1), Sql, Escape);
}

TEST(MatchString, AgreesWithTheRecursiveRuleOnRandomCases) {
  std::mt19937 random(5);
  const char chars[] = "ab*%_!";
  // No escape, an ordinary character, each mode's run wildcard, and a two-character string that
  // must not act as an escape.
  const char* escapes[] = {"", "!", "*", "%", "!!"};
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    std::string pattern;
    for (int n = static_cast<int>(random() % 7); n > 0; --n) text += chars[random() % 6];
    for (int n = static_cast<int>(random() % 7); n > 0; --n) {
      // Half the draws are limited to "a" and "b" and the other half use all six characters, so
      // about two pattern characters in three are letters.
      pattern += random() % 2 ? chars[random() % 2] : chars[random() % 6];
    }
    const bool sql = random() % 2;
    const std::string escape = escapes[random() % 5];
    ASSERT_EQ(MatchString(text, pattern, sql, escape, true),
              ReferenceMatch(text, pattern, sql, escape))
        << "'" << text << "' ~ '" << pattern << "' sql " << sql << " escape '" << escape << "'";
  }
}

}  // namespace
}  // namespace vorlex
