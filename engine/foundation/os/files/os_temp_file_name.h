// Names for temporary files.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// A name in Directory that no file has yet: the directory with a trailing
// separator, the first five decimal digits of the calling thread's ID, the
// smallest decimal number n from 0 whose name is free, and Extension (which
// carries its own "."). The file is not created: create it with
// OSFileCreate(..., Temporary = true), which refuses a name taken meanwhile.
std::string OSTempFileName(const std::string& Directory, const std::string& Extension);

// The same name built for a given thread ID; OSTempFileName uses the calling
// thread's.
std::string OSTempFileNameFor(std::uint32_t ThreadID, const std::string& Directory,
                              const std::string& Extension);

}  // namespace vorlex
