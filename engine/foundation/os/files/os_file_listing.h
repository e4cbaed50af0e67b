// Listing the files of a directory that match a wildcard pattern.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

// Clears List, then adds the name (engine text, without its directory) of
// every regular file that matches Pattern ("dir/*.dat": "*" and "?"
// wildcards, matched without regard to case). Hidden entries (names starting
// with ".") and directories and special files are skipped. Without
// extensions each name loses its extension. The order is the same in every
// process: case-insensitive, byte order breaking ties.
void OSListFiles(std::vector<std::string>& List, const std::string& Pattern, bool WithExtensions);

}  // namespace vorlex
