// Little-endian integers, floats and length-prefixed texts at fixed offsets of
// a byte image, over the loads and stores of little_endian.h. Table file
// headers, field definitions, record headers and BLOB block headers are read
// and written field by field through these helpers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/types/little_endian.h"

namespace vorlex {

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
