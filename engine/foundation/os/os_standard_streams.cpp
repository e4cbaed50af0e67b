/*
 * Picks the descriptor for the stream, then writes to it until the bytes run out or a write fails.
 */
#include "engine/foundation/os/os_standard_streams.h"

#include <unistd.h>

#include <cerrno>

namespace vorlex {

bool OSWriteStandardStream(TOSStandardStream Stream, const char* Bytes, std::size_t Size) {
  const int Descriptor = Stream == TOSStandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  while (Size > 0) {
    const ssize_t Wrote = ::write(Descriptor, Bytes, Size);
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote <= 0) return false;
    // A write may be partial: after 3 of 10 bytes, the next one starts at byte 3 with 7 left.
    Bytes += Wrote;
    Size -= static_cast<std::size_t>(Wrote);
  }
  return true;
}

}  // namespace vorlex
