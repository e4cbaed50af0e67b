// Little-endian reading and writing of the fixed-size values that the
// converter and the value readers take out of and put into value buffers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorlex::value_bytes {

// A T copied from or to unaligned bytes in the machine's own order.
template <typename T>
inline T Load(const unsigned char* Source) {
  T Value;
  std::memcpy(&Value, Source, sizeof(T));
  return Value;
}

template <typename T>
inline void Store(unsigned char* Dest, T Value) {
  std::memcpy(Dest, &Value, sizeof(T));
}

// The first Count bytes (at most 8) as an unsigned little-endian number.
// The usual widths are one load on a little-endian machine (the compiler does
// not merge the byte loop into one); a constant Count folds the choice away.
inline std::uint64_t ReadUnsigned(const unsigned char* Source, std::size_t Count) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (Count) {
      case 2:
        return Load<std::uint16_t>(Source);
      case 4:
        return Load<std::uint32_t>(Source);
      case 8:
        return Load<std::uint64_t>(Source);
      default:
        break;
    }
  }
  std::uint64_t Value = 0;
  for (std::size_t K = Count; K > 0; --K) Value = (Value << 8) | Source[K - 1];
  return Value;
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
  if constexpr (std::endian::native == std::endian::little) {
    switch (Count) {
      case 2:
        return Store(Dest, static_cast<std::uint16_t>(Value));
      case 4:
        return Store(Dest, static_cast<std::uint32_t>(Value));
      case 8:
        return Store(Dest, Value);
      default:
        break;
    }
  }
  for (std::size_t K = 0; K < Count; ++K, Value >>= 8)
    Dest[K] = static_cast<unsigned char>(Value & 0xFF);
}

inline void WriteDouble(unsigned char* Dest, double Value) {
  WriteUnsigned(Dest, std::bit_cast<std::uint64_t>(Value), 8);
}

}  // namespace vorlex::value_bytes
