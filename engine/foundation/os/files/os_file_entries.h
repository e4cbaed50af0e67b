// Deleting and renaming files by name. Both first take the exclusive share
// lock, so a file that another opener (this process or another) holds is
// refused with a sharing violation (11013), as for an open; a
// rename never replaces an existing file.
#pragma once

#include <string>

namespace vorlex {

bool OSFileDelete(const std::string& Name);

// Deletes the file of exactly that spelling without asking whether another
// opener holds it: for a private file of one opener that has closed it
// (a rollback journal, whose writer keeps every other opener out with the
// table's write lock). Fails when it is missing (11010).
bool OSFileDeleteExact(const std::string& Name);

// Renames (or moves within one file system) OldName to NewName. Fails when
// NewName exists in any case (11013), when OldName is missing (11010) or held
// by another opener (11013), and across file systems (11025).
bool OSFileRename(const std::string& OldName, const std::string& NewName);

}  // namespace vorlex
