// How the configuration's files reach the disk so that a crash or a failed
// write at any moment leaves each file either whole as it was or whole as it
// is meant to be: the new content is written under a name of its own beside
// the file (the file's name with ".writing" added), created private to the
// server's user (mode 0600, as the files hold passwords), flushed, and put in
// place of the file with one renaming step, after which the directory is
// flushed. A leftover of an earlier, interrupted write is emptied first.
//
// Failures raise the engine error of the failing system call with the file
// name; the files in place are then untouched and no staging file remains.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

// Makes Bytes the whole content of Name.
void ReplaceFileWhole(const std::string& Name, const std::vector<char>& Bytes);

// Makes a copy of the whole file Source the whole content of Target.
void CopyFileWhole(const std::string& Source, const std::string& Target);

}  // namespace vorlex
