// The process's standard error as a plain byte stream, written without the
// C++ or C library's buffering or locks: a thread that waits on a reader
// that does not read holds no lock that another thread, or the process's
// exit, would wait for.
#pragma once

#include <cstddef>

namespace vorlex {

// Writes Size bytes of Bytes to standard error with as many writes as it
// takes; false when a write fails (the reader went away, a full disk, no
// standard error). Waits while the reader takes nothing.
bool OSWriteStandardError(const char* Bytes, std::size_t Size);

}  // namespace vorlex
