// The 32-bit little-endian items a cursor reads and writes inside record
// buffers and bookmarks (BLOB handles and signatures, physical record
// numbers), byte by byte so that any alignment and any host order serve.
#pragma once

#include <cstdint>

namespace vorlex {

inline std::int32_t ReadLittleEndianInt32(const void* Source) {
  const auto* Bytes = static_cast<const std::uint8_t*>(Source);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
      static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24);
}

inline void WriteLittleEndianInt32(std::int32_t Value, void* Target) {
  auto* Bytes = static_cast<std::uint8_t*>(Target);
  const auto Bits = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<std::uint8_t>((Bits >> (8 * i)) & 0xFF);
}

}  // namespace vorlex
