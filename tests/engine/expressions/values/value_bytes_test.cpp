// Value buffer bytes: every width from 0 to 8, read and written least
// significant byte first, against the byte-by-byte definition.
#include "engine/expressions/values/value_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vorlex {
namespace {

TEST(ValueBytesTest, EveryWidthMatchesTheByteOrderDefinition) {
  const std::array<unsigned char, 10> Source{0x81, 0x02, 0xF3, 0x44, 0x95,
                                             0x06, 0xA7, 0x88, 0x19, 0xFF};
  for (std::size_t Count = 0; Count <= 8; ++Count) {
    SCOPED_TRACE(Count);
    std::uint64_t Expected = 0;
    for (std::size_t K = 0; K < Count; ++K) Expected |= std::uint64_t{Source[1 + K]} << (8 * K);
    EXPECT_EQ(value_bytes::ReadUnsigned(Source.data() + 1, Count), Expected);

    std::array<unsigned char, 10> Written{};
    value_bytes::WriteUnsigned(Written.data() + 1, 0x0123456789ABCDEFull, Count);
    for (std::size_t K = 0; K < 10; ++K) {
      const bool Inside = K >= 1 && K <= Count;
      const unsigned char Want =
          Inside ? static_cast<unsigned char>(0x0123456789ABCDEFull >> (8 * (K - 1))) : 0;
      EXPECT_EQ(Written[K], Want) << "byte " << K;
    }
  }
  // Sign extension from the top stored bit.
  EXPECT_EQ(value_bytes::ReadSigned(Source.data() + 2, 1), -13);     // 0xF3
  EXPECT_EQ(value_bytes::ReadSigned(Source.data() + 4, 2), 0x0695);  // positive
  EXPECT_EQ(value_bytes::ReadSigned(Source.data(), 4), 0x44F30281);  // positive
  EXPECT_EQ(value_bytes::ReadSigned(Source.data() + 6, 4), static_cast<std::int32_t>(0xFF1988A7u));
}

}  // namespace
}  // namespace vorlex
