// The operating system's version and platform as the engine reads them.
#pragma once

#include <cstdint>

namespace vorlex {

// Platform numbers of OSGetPlatform.
inline constexpr std::uint32_t OSPlatformWin32s = 0;
inline constexpr std::uint32_t OSPlatformWindows9x = 1;
inline constexpr std::uint32_t OSPlatformNT = 2;
inline constexpr std::uint32_t OSPlatformOther = 3;

// Major and minor version as a fixed-point value with four decimals: the
// minor number is read as decimals after the point (kernel 6.1 is 61000,
// 5.15 is 51500).
std::int64_t OSGetVersion();
// The platform number; this system is never one of the Windows families.
std::uint32_t OSGetPlatform();

}  // namespace vorlex
