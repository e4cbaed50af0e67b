// Deleting, renaming and replacing files by name. Each first takes the
// exclusive share lock of every file it removes or moves, so a file that
// another opener (this process or another) holds is refused with a sharing
// violation (11013), as for an open. A rename never replaces an existing
// file; a replacement is the one named operation that does.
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

// Puts the file OldName in place of NewName with one rename: at every moment,
// also across a crash, NewName names either its whole previous file or the
// whole new one. NewName may exist (in any case spelling: that entry is
// replaced) and must then be a regular file that no other opener holds
// (11013). Fails when OldName is missing (11010) or held by another opener
// (11013), and across file systems (11025). For files written whole under a
// name of their own and then published: flush the file to disk first, and
// the directory after (OSFlushFileDirectory) to make the replacement last.
bool OSFileReplace(const std::string& OldName, const std::string& NewName);

// Flushes to disk the directory that holds Name (which need not exist), so
// that entries made, renamed or removed in it survive a crash of the system.
bool OSFlushFileDirectory(const std::string& Name);

}  // namespace vorlex
