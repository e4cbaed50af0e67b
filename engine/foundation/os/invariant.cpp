#include "engine/foundation/os/invariant.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vorlex {

namespace {

// Writes Text to standard error without allocating or locking: the state
// that failed may be the allocator's or a lock's.
void WriteError(const char* Text) {
  std::size_t Left = std::strlen(Text);
  while (Left > 0) {
    const ssize_t Wrote = ::write(STDERR_FILENO, Text, Left);
    if (Wrote <= 0) return;
    Text += Wrote;
    Left -= static_cast<std::size_t>(Wrote);
  }
}

}  // namespace

void InvariantFailed(const char* Invariant, const char* Condition, const char* File,
                     int Line) noexcept {
  char Number[16];
  int At = static_cast<int>(sizeof(Number)) - 1;
  Number[At] = '\0';
  unsigned Value = Line > 0 ? static_cast<unsigned>(Line) : 0;
  do {
    Number[--At] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0 && At > 0);
  WriteError("VORLEX invariant failed: ");
  WriteError(Invariant);
  WriteError(" (");
  WriteError(Condition);
  WriteError(") at ");
  WriteError(File);
  WriteError(":");
  WriteError(Number + At);
  WriteError("\n");
  std::abort();
}

}  // namespace vorlex
