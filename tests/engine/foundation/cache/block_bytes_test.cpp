// The room of a block's bytes taken at once: the bytes held are kept, and
// growth within the room moves nothing, while growth past it doubles again.
#include "engine/foundation/cache/block_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorlex {
namespace {

TEST(BlockBytesTest, RoomReservedAtOnceIsFilledWithoutMoving) {
  TBlockBytes Bytes;
  Bytes.resize(10, 'k');
  Bytes.reserve(4000);
  EXPECT_EQ(Bytes.capacity(), 4000u);
  ASSERT_EQ(Bytes.size(), 10u);
  for (char Byte : Bytes) EXPECT_EQ(Byte, 'k');
  // A smaller reservation changes nothing.
  const char* Storage = Bytes.data();
  Bytes.reserve(100);
  EXPECT_EQ(Bytes.data(), Storage);
  for (std::size_t Count = 11; Count <= 4000; ++Count) {
    Bytes.resize_for_overwrite(Count);
    Bytes[Count - 1] = static_cast<char>(Count);
    ASSERT_EQ(Bytes.data(), Storage) << Count;
  }
  Bytes.resize_for_overwrite(4001);
  EXPECT_GE(Bytes.capacity(), 8000u);
  EXPECT_EQ(Bytes[9], 'k');
  EXPECT_EQ(Bytes[3999], static_cast<char>(4000));
  // Bytes that live in a place given to them move to storage of their own.
  char Place[16];
  std::memset(Place, 'p', sizeof(Place));
  TBlockBytes Placed;
  Placed.TakePlace(Place, sizeof(Place), 16);
  Placed.reserve(64);
  EXPECT_NE(Placed.data(), Place);
  EXPECT_EQ(Placed.size(), 16u);
  EXPECT_EQ(Placed[15], 'p');
}

}  // namespace
}  // namespace vorlex
