// The process's standard output and standard error as plain byte streams,
// written without the C++ or C library's buffering or locks: a thread that
// waits on a reader that does not read holds no lock that another thread,
// or the process's exit, would wait for.
#pragma once

#include <cstddef>

namespace vorlex {

enum class TOSStandardStream { Output, Error };

// Writes Size bytes of Bytes to the stream with as many writes as it takes;
// false when a write fails (the reader went away, a full disk, no such
// stream). Waits while the reader takes nothing.
bool OSWriteStandardStream(TOSStandardStream Stream, const char* Bytes, std::size_t Size);

}  // namespace vorlex
