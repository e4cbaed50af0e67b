// The length check of the paths the components hand the engine (folders,
// backup and text files, private directories, a server's databases). The
// engine keeps a path in at most 255 characters and would cut a longer one
// to a path that names another place: such a path is refused, naming it,
// before anything is done with it.
#pragma once

#include <string>

namespace vorlex {

inline constexpr const char* SPathTooLong =
    "The path '%s' is longer than 255 characters and cannot be used";

// Path itself; the data-access library's database error SPathTooLong when
// it is longer than 255 characters.
const std::string& CheckedPathLength(const std::string& Path);

}  // namespace vorlex
