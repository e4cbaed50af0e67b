/*
 * Draws random bytes from the kernel and shapes them into a 32-bit number or a braced GUID text.
 * Both public functions put errno back after FillRandom, because the OS layer keeps its last error
 * there and an interrupted read would otherwise replace it.
 */
#include "engine/foundation/os/os_guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace vorlex {

namespace {

void FillRandom(std::uint8_t* Bytes, std::size_t Count) {
  std::size_t Done = 0;
  while (Done < Count) {
    // May deliver fewer bytes than asked, so the loop continues after those already stored; an
    // interrupted call is simply repeated.
    const ssize_t Got = getrandom(Bytes + Done, Count - Done, 0);
    if (Got > 0) {
      Done += static_cast<std::size_t>(Got);
    } else if (Got < 0 && errno != EINTR) {
      // No kernel randomness: the library's random device is the fallback.
      std::random_device Device;
      for (; Done < Count; ++Done) Bytes[Done] = static_cast<std::uint8_t>(Device());
    }
  }
}

}  // namespace

std::uint32_t OSRandom32() {
  const int SavedErrno = errno;
  std::uint8_t Bytes[4];
  FillRandom(Bytes, sizeof(Bytes));
  errno = SavedErrno;
  return static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
         static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
}

std::string OSCreateGUIDString() {
  const int SavedErrno = errno;
  std::uint8_t Bytes[16];
  FillRandom(Bytes, sizeof(Bytes));
  errno = SavedErrno;
  Bytes[6] = static_cast<std::uint8_t>((Bytes[6] & 0x0F) | 0x40);  // version 4
  Bytes[8] = static_cast<std::uint8_t>((Bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Text = "{";
  for (int I = 0; I < 16; ++I) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (I == 4 || I == 6 || I == 8 || I == 10) Text += '-';
    Text += Hex[Bytes[I] >> 4];
    Text += Hex[Bytes[I] & 0x0F];
  }
  Text += '}';
  return Text;
}

}  // namespace vorlex
