// Little-endian numbers at any byte of an image, aligned or not: the order
// every stored file, record and value buffer of the engine keeps them in.
// The table files' headers and records and the expression values all read
// and write their numbers through these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorlex {

// An unsigned integer stored least significant byte first at From. On a
// little-endian machine that is one plain load: the compiler does not merge
// the byte-by-byte form into one, and these run for every record header,
// field and value touched.
template <typename T>
inline T LoadLittle(const std::uint8_t* From) {
  if constexpr (std::endian::native == std::endian::little) {
    T Value;
    std::memcpy(&Value, From, sizeof(T));
    return Value;
  } else {
    T Value = 0;
    for (std::size_t i = sizeof(T); i > 0; --i) Value = static_cast<T>((Value << 8) | From[i - 1]);
    return Value;
  }
}

template <typename T>
inline void StoreLittle(std::uint8_t* To, T Value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(To, &Value, sizeof(T));
  } else {
    for (std::size_t i = 0; i < sizeof(T); ++i) To[i] = static_cast<std::uint8_t>(Value >> (8 * i));
  }
}

// The first Count bytes (at most 8) at From as an unsigned little-endian
// number. The usual widths are one load; a constant Count folds the choice
// away.
inline std::uint64_t LoadLittleBytes(const std::uint8_t* From, std::size_t Count) {
  switch (Count) {
    case 2:
      return LoadLittle<std::uint16_t>(From);
    case 4:
      return LoadLittle<std::uint32_t>(From);
    case 8:
      return LoadLittle<std::uint64_t>(From);
    default:
      break;
  }
  std::uint64_t Value = 0;
  for (std::size_t K = Count; K > 0; --K) Value = (Value << 8) | From[K - 1];
  return Value;
}

// The low Count bytes (at most 8) of Value at To, least significant first.
inline void StoreLittleBytes(std::uint8_t* To, std::uint64_t Value, std::size_t Count) {
  switch (Count) {
    case 2:
      return StoreLittle(To, static_cast<std::uint16_t>(Value));
    case 4:
      return StoreLittle(To, static_cast<std::uint32_t>(Value));
    case 8:
      return StoreLittle(To, Value);
    default:
      break;
  }
  for (std::size_t K = 0; K < Count; ++K, Value >>= 8) To[K] = static_cast<std::uint8_t>(Value);
}

}  // namespace vorlex
