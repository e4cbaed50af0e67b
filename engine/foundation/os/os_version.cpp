#include "engine/foundation/os/os_version.h"

#include <sys/utsname.h>

namespace vorlex {

namespace {

// Reads decimal digits at Text; -1 when there are none.
std::int64_t ReadNumber(const char*& Text) {
  if (*Text < '0' || *Text > '9') return -1;
  std::int64_t Value = 0;
  while (*Text >= '0' && *Text <= '9') {
    if (Value < 100000) Value = Value * 10 + (*Text - '0');
    ++Text;
  }
  return Value;
}

}  // namespace

std::int64_t OSGetVersion() {
  struct utsname Name {};
  if (uname(&Name) != 0) return 0;
  const char* Text = Name.release;
  const std::int64_t Major = ReadNumber(Text);
  if (Major < 0) return 0;
  std::int64_t Minor = 0;
  int MinorDigits = 0;
  if (*Text == '.') {
    ++Text;
    // The minor number is read as decimals after the point (four at most).
    while (*Text >= '0' && *Text <= '9') {
      if (MinorDigits < 4) {
        Minor = Minor * 10 + (*Text - '0');
        ++MinorDigits;
      }
      ++Text;
    }
  }
  for (; MinorDigits < 4; ++MinorDigits) Minor *= 10;
  return Major * 10000 + Minor;
}

std::uint32_t OSGetPlatform() {
  return OSPlatformOther;
}

}  // namespace vorlex
