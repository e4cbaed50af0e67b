// Path characters. Paths are built with the native separator "/"; input may
// use either "/" or "\" as a separator. There are no drive letters.
#pragma once

#include <string>

namespace vorlex {

std::string OSBackSlash();      // "\"
std::string OSForwardSlash();   // "/"
std::string OSColon();          // ":"
std::string OSExtSeparator();   // "."
std::string OSPathSeparator();  // "/", the separator that paths are built with

// True for both "/" and "\".
bool OSIsPathSeparator(char C);

}  // namespace vorlex
