// The stored byte order of header and record items: little-endian at any
// offset, whatever the machine's alignment rules.
#include "engine/storage/datafile/byte_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vorlex {
namespace {

TEST(ByteImageTest, ItemsAreLittleEndianAtEveryOffset) {
  for (std::size_t Offset = 0; Offset < 8; ++Offset) {
    std::array<std::uint8_t, 24> Image{};
    PutImageUInt16(Image.data(), Offset, 0xBEEF);
    EXPECT_EQ(Image[Offset], 0xEF);
    EXPECT_EQ(Image[Offset + 1], 0xBE);
    EXPECT_EQ(GetImageUInt16(Image.data(), Offset), 0xBEEF);

    PutImageInt32(Image.data(), Offset, -2);
    const std::array<std::uint8_t, 4> MinusTwo{0xFE, 0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Image[Offset + i], MinusTwo[i]);
    EXPECT_EQ(GetImageInt32(Image.data(), Offset), -2);
    EXPECT_EQ(GetImageUInt32(Image.data(), Offset), 0xFFFFFFFEu);

    // 1.5 as an IEEE double: 3FF8000000000000, stored low byte first.
    Image.fill(0);
    PutImageDouble(Image.data(), Offset, 1.5);
    const std::array<std::uint8_t, 8> OnePointFive{0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(Image[Offset + i], OnePointFive[i]);
    EXPECT_EQ(GetImageDouble(Image.data(), Offset), 1.5);
    // Nothing beside the item is touched.
    if (Offset > 0) {
      EXPECT_EQ(Image[Offset - 1], 0);
    }
    EXPECT_EQ(Image[Offset + 8], 0);
  }
}

}  // namespace
}  // namespace vorlex
