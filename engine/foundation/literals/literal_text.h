// Small byte-text helpers shared by the literal and user-format conversions:
// ASCII case folding for the fixed words they look for ("TRUE", "AM",
// "am/pm") and zero-padded decimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

// "a" to "z" as "A" to "Z"; every other byte as it is.
char UpperAscii(char C);
// The two texts are equal ignoring the case of ASCII letters.
bool EqualsIgnoringCase(std::string_view Text, std::string_view Word);
// Text holds Word at At, ignoring the case of ASCII letters.
bool StartsWithIgnoringCase(std::string_view Text, std::size_t At, std::string_view Word);
// The first position of Word in Text ignoring case; npos when there is none
// or Word is empty.
std::size_t FindIgnoringCase(std::string_view Text, std::string_view Word);
// The decimal number, with "0" in front up to Width digits ("-" not counted).
void AppendZeroPadded(std::string& Out, std::int64_t Value, int Width);

}  // namespace vorlex
