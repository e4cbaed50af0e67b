// Keeping a file that a server's client names (an export or import file, a
// backup) inside the database's directory, so that a remote user reaches no
// other file the server process can.
#pragma once

#include <string>

namespace vorlex {

// True, with Path the name to open (Directory joined with FileName), when
// FileName is relative, holds no ".." component (with either separator) and
// resolves, symbolic links followed, to an entry strictly inside Directory.
// False for an empty or absolute name, a "..", a name reaching outside, or a
// name that cannot be resolved (a missing directory, a dangling link).
bool ConfineToDirectory(const std::string& Directory, const std::string& FileName,
                        std::string& Path);

}  // namespace vorlex
