// Little-endian integers, floats and length-prefixed texts at fixed offsets of
// a byte image. Table file headers, field definitions, record headers and BLOB
// block headers are read and written field by field through these helpers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vorlex {

// An unsigned integer stored least significant byte first at From, whatever
// its alignment. On a little-endian machine that is one plain load: the
// byte-by-byte form below is not merged into one by the compiler, and these
// reads and writes run for every record header and field touched.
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

inline std::uint8_t GetImageByte(const std::uint8_t* Image, std::size_t Offset) {
  return Image[Offset];
}

inline void PutImageByte(std::uint8_t* Image, std::size_t Offset, std::uint8_t Value) {
  Image[Offset] = Value;
}

inline std::uint16_t GetImageUInt16(const std::uint8_t* Image, std::size_t Offset) {
  return LoadLittle<std::uint16_t>(Image + Offset);
}

inline void PutImageUInt16(std::uint8_t* Image, std::size_t Offset, std::uint16_t Value) {
  StoreLittle(Image + Offset, Value);
}

inline std::uint32_t GetImageUInt32(const std::uint8_t* Image, std::size_t Offset) {
  return LoadLittle<std::uint32_t>(Image + Offset);
}

inline void PutImageUInt32(std::uint8_t* Image, std::size_t Offset, std::uint32_t Value) {
  StoreLittle(Image + Offset, Value);
}

inline std::int32_t GetImageInt32(const std::uint8_t* Image, std::size_t Offset) {
  return static_cast<std::int32_t>(GetImageUInt32(Image, Offset));
}

inline void PutImageInt32(std::uint8_t* Image, std::size_t Offset, std::int32_t Value) {
  PutImageUInt32(Image, Offset, static_cast<std::uint32_t>(Value));
}

inline double GetImageDouble(const std::uint8_t* Image, std::size_t Offset) {
  return std::bit_cast<double>(LoadLittle<std::uint64_t>(Image + Offset));
}

inline void PutImageDouble(std::uint8_t* Image, std::size_t Offset, double Value) {
  StoreLittle(Image + Offset, std::bit_cast<std::uint64_t>(Value));
}

// A text stored as a length byte followed by its characters. The length byte
// is taken as stored, even when it exceeds the room the layout gives the text,
// so that the header checks can see an over-long name; the characters are
// never read past ImageSize.
inline std::string GetImageText(const std::uint8_t* Image, std::size_t ImageSize,
                                std::size_t Offset) {
  std::size_t Length = Image[Offset];
  Length = std::min(Length, ImageSize - Offset - 1);
  return std::string(reinterpret_cast<const char*>(Image + Offset + 1), Length);
}

// Writes Text into a str[Room] at Offset: the length byte and up to Room
// characters, the rest of the room zero. Longer texts are cut to Room.
inline void PutImageText(std::uint8_t* Image, std::size_t Offset, std::size_t Room,
                         const std::string& Text) {
  const std::size_t Length = std::min(Text.size(), Room);
  Image[Offset] = static_cast<std::uint8_t>(Length);
  std::memcpy(Image + Offset + 1, Text.data(), Length);
  std::memset(Image + Offset + 1 + Length, 0, Room - Length);
}

}  // namespace vorlex
