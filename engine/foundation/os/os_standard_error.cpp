/*
 * Hands the bytes straight to the descriptor until none are left or a write fails.
 */
#include "engine/foundation/os/os_standard_error.h"

#include <unistd.h>

#include <cerrno>

namespace vorlex {

bool OSWriteStandardError(const char* Bytes, std::size_t Size) {
  while (Size > 0) {
    const ssize_t Wrote = ::write(STDERR_FILENO, Bytes, Size);
    // A signal interrupted the write before any byte went out, so the same range is tried again.
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote <= 0) return false;
    Bytes += Wrote;
    Size -= static_cast<std::size_t>(Wrote);
  }
  return true;
}

}  // namespace vorlex
