// The node's own value access: little-endian writes that never leave the
// value buffer, text that never reads past it, and NULL with zeroed data.
#include "engine/expressions/tree/node_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vorlex {
namespace {

TEST(NodeValue, WritesLittleEndianInsideTheBuffer) {
  TExpToken Node;
  Node.SetDataSize(8);
  // The filler shows which bytes were written: with width 4 only the low half 0x05060708 is
  // stored, lowest byte first, and the upper four bytes stay 0x55.
  std::memset(Node.ValueData, 0x55, 8);
  WriteNodeValue(Node, 0x0102030405060708u, 4);
  const unsigned char Expected[8] = {0x08, 0x07, 0x06, 0x05, 0x55, 0x55, 0x55, 0x55};
  EXPECT_EQ(std::memcmp(Node.ValueData, Expected, 8), 0);
  EXPECT_EQ(NodeValueBytes(Node, static_cast<std::size_t>(Node.ValueBufferSize) + 1), nullptr);
}

TEST(NodeValue, AReleasedBufferTakesNoWriteAndHasNoText) {
  TExpToken Node;
  Node.SetDataSize(4);
  Node.SetDataSize(0);  // releases the buffer
  ASSERT_EQ(Node.ValueData, nullptr);
  WriteNodeValue(Node, 7, 2);
  // Without a buffer there is nothing to zero, but the null flag must still be set.
  SetNodeNullZeroed(Node);
  EXPECT_TRUE(Node.ValueIsNull);
  EXPECT_EQ(NodeValueBytes(Node, 1), nullptr);
  EXPECT_TRUE(NodeText(Node).empty());
}

TEST(NodeValue, TextStopsAtTheTerminatorOrTheBufferEnd) {
  TExpToken Node;
  Node.SetDataSize(6);
  std::memcpy(Node.ValueData, "ab\0cd", 6);
  EXPECT_EQ(NodeText(Node), "ab");
  // Leaves no terminator anywhere, so the text must end at the capacity. DataSize is still 6 and
  // does not limit it.
  std::memset(Node.ValueData, 'x', static_cast<std::size_t>(Node.ValueBufferSize));
  EXPECT_EQ(NodeText(Node), std::string(static_cast<std::size_t>(Node.ValueBufferSize), 'x'));
}

TEST(NodeValue, NullZeroesOnlyTheDataSize) {
  TExpToken Node;
  Node.SetDataSize(4);
  // Fills four bytes more than DataSize, which the larger buffer allows, so that zeroing too far
  // would show.
  std::memset(Node.ValueData, 0x11, 8);
  SetNodeNullZeroed(Node);
  EXPECT_TRUE(Node.ValueIsNull);
  const unsigned char Expected[8] = {0, 0, 0, 0, 0x11, 0x11, 0x11, 0x11};
  EXPECT_EQ(std::memcmp(Node.ValueData, Expected, 8), 0);
}

}  // namespace
}  // namespace vorlex
