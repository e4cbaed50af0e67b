// Little-endian reading and writing of the fixed-size values that the
// converter and the value readers take out of and put into value buffers,
// through the engine's one set of little-endian loads and stores.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/foundation/types/little_endian.h"

namespace vorlex::value_bytes {

// The first Count bytes (at most 8) as an unsigned little-endian number.
inline std::uint64_t ReadUnsigned(const unsigned char* Source, std::size_t Count) {
  return LoadLittleBytes(Source, Count);
}

// The first Count bytes (1 to 8) as a signed number, sign-extended.
inline std::int64_t ReadSigned(const unsigned char* Source, std::size_t Count) {
  const std::uint64_t Raw = ReadUnsigned(Source, Count);
  if (Count == 0 || Count >= 8) return static_cast<std::int64_t>(Raw);
  const unsigned Shift = static_cast<unsigned>(64 - 8 * Count);
  return static_cast<std::int64_t>(Raw << Shift) >> Shift;
}

inline double ReadDouble(const unsigned char* Source) {
  return std::bit_cast<double>(ReadUnsigned(Source, 8));
}

// The low Count bytes (at most 8) of Value, least significant first.
inline void WriteUnsigned(unsigned char* Dest, std::uint64_t Value, std::size_t Count) {
  StoreLittleBytes(Dest, Value, Count);
}

inline void WriteDouble(unsigned char* Dest, double Value) {
  WriteUnsigned(Dest, std::bit_cast<std::uint64_t>(Value), 8);
}

}  // namespace vorlex::value_bytes
