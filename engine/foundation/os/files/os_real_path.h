// The place on disk a file name really reaches: absolute, with every
// symbolic link, "." and ".." resolved. Used to keep files that clients name
// inside a directory they are allowed to use.
#pragma once

#include <string>

namespace vorlex {

// The resolved native path of the entry that opening or creating Name
// (engine text, found in any case as the file functions find it) would
// reach. A missing last component is resolved through its directory, which
// must exist. False, with the last error set, when the name is empty, holds
// a NUL, its directory is missing, or it names a link that cannot be
// resolved (dangling, or a loop): such a name could reach anywhere.
bool OSRealPath(const std::string& Name, std::string& Resolved);

}  // namespace vorlex
