// Directory questions and creation for the path utilities. Names are engine
// text and go to the system as UTF-8. Like every OS function these never
// raise; a failure leaves its reason in the thread's last error.
#pragma once

#include <string>

namespace vorlex {

// True when the path names an existing directory (a link to one counts).
// An empty name or one holding a NUL byte is refused (ENOENT, EINVAL); a name
// that exists but is no directory leaves ENOTDIR.
bool OSDirectoryExists(const std::string& Path);
// Creates one directory (mode 0777 before the umask); false when it cannot be
// created, also when something of that name already exists. Names are refused
// as by OSDirectoryExists.
bool OSCreateDirectory(const std::string& Path);
// Creates a new directory of a fresh name under Parent, readable only by
// this user (mode 0700); its path (no trailing separator), or empty when
// it cannot be made.
std::string OSCreatePrivateDirectory(const std::string& Parent);
// Removes Path and everything under it (links are removed, never
// followed); false when something stays.
bool OSRemoveDirectoryTree(const std::string& Path);

}  // namespace vorlex
