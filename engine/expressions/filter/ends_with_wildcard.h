// Whether a comparison pattern is a plain prefix: every wildcard of the text
// stands in one run at its end. Filter preparation uses it to turn
// "Name = 'Sm*'" and "Name LIKE 'Sm%'" into prefix comparisons that the
// evaluator and the index ranges serve without pattern matching.
#pragma once

namespace vorlex {

// Text: NUL-terminated (null counts as empty). Wildcard: a string whose
// first character is the wildcard W. Escape: the escape character, '\0' for
// none. True when Text is not empty and either consists only of W (when
// Escape is not W), or its wildcards form a run at the end that the escape
// character does not open; so with "*" and no escape "ab*", "ab**" and "**"
// end with the wildcard and "a*b*" and "*ab" do not, and with "%" and "\"
// "a\%b%" does and "ab\%" does not.
bool EndsWithWildCard(const char* Text, const char* Wildcard, char Escape);

}  // namespace vorlex
