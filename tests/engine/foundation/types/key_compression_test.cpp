/*
 * Checks the counting of leading bytes shared by two keys and of zero bytes at a key's end, both
 * capped at 254, and the filling of a run with zeros.
 */
#include "engine/foundation/types/key_compression.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlex {
namespace {

TEST(KeyCompression, DuplicateCountStopsAtDifferenceCountOr254) {
  const std::string a(300, 'k');
  std::string b = a;
  EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 300), 254);
  EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 10), 10);
  EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 0), 0);
  b[7] = 'x';
  EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 300), 7);
}

TEST(KeyCompression, TrailingCountCountsZerosBackwards) {
  std::string key(300, '\0');
  key[0] = 'a';
  const char* last = key.data() + key.size() - 1;
  EXPECT_EQ(GetTrailingCount(last, 300), 254);
  EXPECT_EQ(GetTrailingCount(last, 20), 20);
  std::string small = std::string("ab\0\0\0", 5);
  // The pointer names the last byte and the scan runs towards the front, so it meets three zeros
  // and stops at 'b'. The second argument bounds how far back it may read.
  EXPECT_EQ(GetTrailingCount(small.data() + 4, 5), 3);
  EXPECT_EQ(GetTrailingCount(small.data() + 1, 2), 0);
}

TEST(KeyCompression, FillTrailTakesTheCountAsOneByte) {
  std::string bytes(300, 'x');
  FillTrail(bytes.data(), 3);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\0x", 4));
  std::string wide(300, 'x');
  FillTrail(wide.data(), 258);  // 258 as one byte is 2
  EXPECT_EQ(wide.substr(0, 3), std::string("\0\0x", 3));
}

}  // namespace
}  // namespace vorlex
