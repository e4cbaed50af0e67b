#include "engine/expressions/filter/ends_with_wildcard.h"

#include <gtest/gtest.h>

namespace vorlex {
namespace {

TEST(EndsWithWildCard, AcceptsOnlyAnUnescapedRunAtTheEnd) {
  const struct {
    const char* Text;
    const char* Wildcard;
    char Escape;
    bool Expected;
  } Cases[] = {
      {"ab*", "*", '\0', true},
      {"ab**", "*", '\0', true},
      {"**", "*", '\0', true},
      {"*", "*", '\0', true},
      {"a*", "*", '\0', true},
      {"a*b*", "*", '\0', false},
      {"*ab", "*", '\0', false},
      {"a*b", "*", '\0', false},
      {"abc", "*", '\0', false},
      {"", "*", '\0', false},
      {nullptr, "*", '\0', false},
      {"a\\%b%", "%", '\\', true},
      {"ab\\%", "%", '\\', false},
      {"ab\\%%", "%", '\\', true},
      {"ab%\\%", "%", '\\', false},
      // Two characters: the escape is not looked at.
      {"\\%", "%", '\\', true},
      // The wildcard as its own escape: the first "%" escapes the second.
      {"%%", "%", '%', false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EndsWithWildCard(Case.Text, Case.Wildcard, Case.Escape), Case.Expected)
        << (Case.Text ? Case.Text : "(null)") << " " << Case.Wildcard;
}

}  // namespace
}  // namespace vorlex
