// The in-line byte order of key images must agree with memcmp's sign for
// every length a key may have and wherever the first difference lies,
// including bytes with the top bit set (memcmp compares them unsigned).
#include "engine/cursor/btree/key_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace vorlex::testing {
namespace {

int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}

TEST(KeyBytesTest, OrdersAsMemcmpForEveryLengthAndDifferingByte) {
  std::mt19937 Draw(20261215u);
  for (std::size_t Length = 0; Length <= 40; ++Length) {
    std::vector<char> A(Length + 1);
    for (char& Byte : A) Byte = static_cast<char>(Draw());
    EXPECT_EQ(CompareKeyBytes(A.data(), A.data(), Length), 0) << Length;
    for (std::size_t At = 0; At < Length; ++At) {
      // The first difference at At, in both directions and across the
      // sign bit; the byte past Length differs too and must not count.
      for (const unsigned char Other : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<char> B = A;
        B[At] = static_cast<char>(Other);
        B[Length] = static_cast<char>(~A[Length]);
        EXPECT_EQ(Sign(CompareKeyBytes(A.data(), B.data(), Length)),
                  Sign(std::memcmp(A.data(), B.data(), Length)))
            << "length " << Length << " at " << At << " byte " << int{Other};
        EXPECT_EQ(Sign(CompareKeyBytes(B.data(), A.data(), Length)),
                  Sign(std::memcmp(B.data(), A.data(), Length)))
            << "length " << Length << " at " << At << " byte " << int{Other};
      }
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
