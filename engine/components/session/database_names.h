// How database components name their databases: a plain name, the in-memory
// database "Memory", or a directory path. Paths take "/" or "\" as
// separators and are kept with "/"; a name with a separator is a path.
// Plain names compare ignoring case, paths exactly.
#pragma once

#include <string>

namespace vorlex {

// Whether Name holds a separator ("/" or "\").
bool HasDirectoryPart(const std::string& Name);
// Whether Name is "Memory" in any case, with or without separators around it.
bool IsMemoryDatabase(const std::string& Name);
// Separators made "/".
std::string NormalizedDatabaseName(const std::string& Name);
// Whether a database named DatabaseName answers to Name.
bool DatabaseNameMatches(const std::string& DatabaseName, const std::string& Name);

}  // namespace vorlex
