// Case-insensitive comparison and trimming of field names, which are
// Windows-1252 bytes: the letters of that code page compare equal to their
// upper-case forms.
#pragma once

#include <string>

namespace vorlex {

// Upper case of one Windows-1252 character.
unsigned char UpperAnsiChar(unsigned char C);
bool SameTextIgnoringCase(const std::string& A, const std::string& B);
// Text without leading and trailing blanks.
std::string TrimBlanks(const std::string& Text);
// A character a field name may begin with: the engine's letters (A-Z, a-z,
// the underscore and the codes 128 to 254).
bool IsFieldNameStart(unsigned char C);

}  // namespace vorlex
