// Paths as the server takes them. Database and temporary folders as the
// configuration hands them out: absolute, with "/" as separator, a relative
// path counted from the process's current directory, and "." and ".." steps
// resolved. And the kind each path a user gives the server must be of (a
// regular file to read, write or lock; a folder to hold files), with the
// reason, naming the path, why one of another kind cannot be used.
#pragma once

#include <string>

namespace vorlex {

std::string ExpandConfigPath(const std::string& Path);

// Why Path, which names What (such as "the password file"), cannot be used
// as a file; empty when it names a regular file, or nothing and MayBeMissing.
std::string FilePathProblem(const std::string& What, const std::string& Path, bool MayBeMissing);
// Why Path cannot be used as a folder; empty when it names one.
std::string FolderPathProblem(const std::string& What, const std::string& Path);
// Why no entry can be made in the folder Path, which names What; empty when
// one can. Judged as the engine judges a folder that must take entries:
// by its write permission bits (so that root is told the same) and by what
// this process may do there.
std::string FolderWriteProblem(const std::string& What, const std::string& Path);
// Makes the folder Path (expanded) exist, with its missing parents, unless
// something of another kind is in the way: empty when it exists or was
// made, else why not, naming the expanded path and What it is.
std::string PrepareConfigFolder(const std::string& What, const std::string& Path);
// PrepareConfigFolder for a folder in which the server makes entries (the
// sessions' private folders): one that takes none is refused as well
// (FolderWriteProblem).
std::string PrepareWritableConfigFolder(const std::string& What, const std::string& Path);

}  // namespace vorlex
