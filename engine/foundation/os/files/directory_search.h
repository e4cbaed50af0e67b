// The OS layer's directory search: the entries that a name or a wildcard
// pattern ("*" any run of characters, "?" one character, matched without
// regard to case) denotes, with their status, in one fixed order so every
// process sees the same listing. Internal to the OS layer.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace vorlex {

struct TDirectoryEntry {
  std::string Name;        // engine text (cp1252), without the directory
  std::string NativePath;  // the path to hand to the system
  struct stat Status;      // of the entry's target (links are followed)
};

// True when `Pattern` holds a wildcard character.
bool HasWildcards(const std::string& Pattern);

// True when engine name `Name` matches wildcard mask `Mask`, without regard
// to case. The mask "*.*" matches every name, with or without extension.
bool MatchFileMask(const std::string& Name, const std::string& Mask);

// The regular files that `Pattern` (a name or a mask, engine text, with an
// optional directory part) denotes, sorted case-insensitively with byte order
// breaking ties. Directories, devices and other special entries never count;
// names starting with "." are hidden and count only with IncludeHidden.
std::vector<TDirectoryEntry> SearchDirectory(const std::string& Pattern, bool IncludeHidden);

}  // namespace vorlex
