// The place on disk a file name really reaches: absolute, with every
// symbolic link, "." and ".." resolved. Used to keep files that clients name
// inside a directory they are allowed to use. And the file a write through
// a link reaches, for files published with a replacing rename.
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

// The file that writing to Name (engine text, found in any case as the file
// functions find it) reaches: Name itself unless it is a symbolic link; a
// link is followed (a relative target from the link's folder) through the
// links after it to the first name that is no link, which need not exist (a
// write through a dangling link makes its target). A file written under a
// name of its own and put in place with a replacing rename must go to that
// name: renamed onto the link, it would replace the link and leave its
// target as it was. False, with the last error set, when the name is empty
// or holds a NUL, the links form a loop (ELOOP), or engine text cannot
// spell the target (EILSEQ).
bool OSLinkTarget(const std::string& Name, std::string& Target);

}  // namespace vorlex
