// What a name stands for on disk, asked before the name is used: a path
// that a user gives must be of the kind its use needs (a regular file to
// read, write or lock; a folder to hold files), and one of another kind is
// refused naming it before anything is made, changed or lost. Asking never
// opens the entry, so a FIFO or a device cannot block or answer the asker.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

enum class TOSPathKind : std::uint8_t {
  Missing,      // nothing of that name (a folder above it may be missing too)
  File,         // a regular file
  Folder,       // a directory
  Special,      // a FIFO, a device or a socket
  BelowFile,    // a step of the path above the name is no folder
  Unreachable,  // the system will not say (OSLastError tells why: a folder
                // above it that may not be searched, a loop of links, ...)
};

// The kind of the entry under Name (engine text), links followed, found as
// files are opened: the exact spelling, else an entry of any case. Trailing
// "/" are ignored, so a file named with one is still a file. Anything but
// File, Folder and Special leaves the reason in the last error: ENOENT,
// ENOTDIR (BelowFile) or the failing call's error (EACCES for a folder that
// may not be searched). An empty name or one holding a NUL byte is Missing.
TOSPathKind OSPathKind(const std::string& Name);

// True when the entry under Name (engine text, spelt as given) is a
// symbolic link that leads nowhere: OSPathKind calls it Missing,
// yet no file can be made under the name without replacing the link.
bool OSIsDanglingLink(const std::string& Name);

// The folder that holds Name, spelt as given: "." for a bare name, "/" for
// an entry of the root.
std::string OSFolderOfName(const std::string& Name);

// True when new entries may be made in the folder Path: it carries a write
// permission bit (judged as the read-only attribute of a file is, from the
// folder's own bits, so that root sees it too) and this process may write
// in it and search it (not a read-only file system, not another user's).
bool OSFolderTakesEntries(const std::string& Path);

}  // namespace vorlex
