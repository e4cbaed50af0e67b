// Directory and file-name handling. Paths are built with the native separator
// "/" and either "/" or "\" is accepted as a separator in input; there are no
// drive letters, but names written with them are still taken apart. Texts are
// engine text (Windows-1252).
#pragma once

#include <string>

namespace vorlex {

// Trims blanks; a non-empty path that does not end in a separator gets one.
std::string AddBS(const std::string& Path);
// Trims blanks; removes one trailing (leading) separator.
std::string RemoveBS(const std::string& Path);
std::string RemoveLeadingBS(const std::string& Path);
// Removes every trailing, every leading, or both.
std::string RemoveAllTrailingBS(const std::string& Path);
std::string RemoveAllLeadingBS(const std::string& Path);
std::string RemoveAllBS(const std::string& Path);
// As AddBS and RemoveBS with "/" alone.
std::string AddFS(const std::string& Path);
std::string RemoveFS(const std::string& Path);
// Removes every "/".
std::string StripSlash(const std::string& Path);
// Every separator made the native one.
std::string ConvertSlashes(const std::string& Path);
// Every "\" written as "\\".
std::string Escape(const std::string& Text);
// The path before its last separator (unchanged without one).
std::string RemoveLastDir(const std::string& Path);
// The part after the first ":\" (or ":/"), else after the first ":", else
// after the first separator; otherwise unchanged.
std::string RemoveDriveRoot(const std::string& Path);
// The name without its extension, when the name's last "." follows its last
// separator and, for a non-empty Extension (with its "."), the name's extension
// equals it as file names do; otherwise the name unchanged.
std::string ExtractFileRoot(const std::string& Name, const std::string& Extension);
// The name without directories, then ExtractFileRoot.
std::string StripFilePathAndExtension(const std::string& Name, const std::string& Extension);
// Trims blanks; an extension equal to Extension is replaced by NewExtension,
// otherwise NewExtension is appended ("t.dat", ".dat", ".idx" gives "t.idx").
std::string EnsureFileExt(const std::string& Name, const std::string& Extension,
                          const std::string& NewExtension);
// True when the text contains ":" or a separator.
bool ContainsDirectory(const std::string& Name);
// True when the name without surrounding separators is "Memory" in any case:
// the in-memory database.
bool MemoryDirectory(const std::string& Name);
// True when the path names an existing directory.
bool DirectoryExists(const std::string& Path);
// Creates the directory and every missing parent. False for an empty path or
// when a directory cannot be created; true when it exists afterwards.
bool ForceDirectories(const std::string& Path);

}  // namespace vorlex
