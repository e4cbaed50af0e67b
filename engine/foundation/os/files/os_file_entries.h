// Deleting and renaming files by name. Both first take the exclusive share
// lock, so a file that another opener (this process or another) holds is
// refused with a sharing violation (11013), as for an open; a
// rename never replaces an existing file.
#pragma once

#include <string>

namespace vorlex {

bool OSFileDelete(const std::string& Name);

// Renames (or moves within one file system) OldName to NewName. Fails when
// NewName exists in any case (11013), when OldName is missing (11010) or held
// by another opener (11013), and across file systems (11025).
bool OSFileRename(const std::string& OldName, const std::string& NewName);

}  // namespace vorlex
