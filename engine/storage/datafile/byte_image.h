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

inline std::uint8_t GetImageByte(const std::uint8_t* Image, std::size_t Offset) {
  return Image[Offset];
}

inline void PutImageByte(std::uint8_t* Image, std::size_t Offset, std::uint8_t Value) {
  Image[Offset] = Value;
}

inline std::uint16_t GetImageUInt16(const std::uint8_t* Image, std::size_t Offset) {
  return static_cast<std::uint16_t>(Image[Offset] | (Image[Offset + 1] << 8));
}

inline void PutImageUInt16(std::uint8_t* Image, std::size_t Offset, std::uint16_t Value) {
  Image[Offset] = static_cast<std::uint8_t>(Value);
  Image[Offset + 1] = static_cast<std::uint8_t>(Value >> 8);
}

inline std::uint32_t GetImageUInt32(const std::uint8_t* Image, std::size_t Offset) {
  return static_cast<std::uint32_t>(Image[Offset]) |
         (static_cast<std::uint32_t>(Image[Offset + 1]) << 8) |
         (static_cast<std::uint32_t>(Image[Offset + 2]) << 16) |
         (static_cast<std::uint32_t>(Image[Offset + 3]) << 24);
}

inline void PutImageUInt32(std::uint8_t* Image, std::size_t Offset, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) Image[Offset + i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

inline std::int32_t GetImageInt32(const std::uint8_t* Image, std::size_t Offset) {
  return static_cast<std::int32_t>(GetImageUInt32(Image, Offset));
}

inline void PutImageInt32(std::uint8_t* Image, std::size_t Offset, std::int32_t Value) {
  PutImageUInt32(Image, Offset, static_cast<std::uint32_t>(Value));
}

inline double GetImageDouble(const std::uint8_t* Image, std::size_t Offset) {
  std::uint64_t Bits = 0;
  for (int i = 0; i < 8; ++i) Bits |= static_cast<std::uint64_t>(Image[Offset + i]) << (8 * i);
  return std::bit_cast<double>(Bits);
}

inline void PutImageDouble(std::uint8_t* Image, std::size_t Offset, double Value) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  for (int i = 0; i < 8; ++i) Image[Offset + i] = static_cast<std::uint8_t>(Bits >> (8 * i));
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
