#include <cstring>

#include <gtest/gtest.h>

#include "engine/foundation/os/os_memory.h"

namespace vorlex {
namespace {

TEST(OSMemory, BlockOffsetRoundsUpToTheBlock) {
  const struct {
    std::int32_t Value, Block, Expected;
  } Cases[] = {{25, 8, 32}, {32, 8, 32},      {0, 8, 0},
               {1, 8, 8},   {7, 8, 8},        {9, 8, 16},
               {1, 1, 1},   {513, 512, 1024}, {2147483640, 8, 2147483640}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(BlockOffset(Case.Value, Case.Block), Case.Expected)
        << Case.Value << " / " << Case.Block;
  }
}

TEST(OSMemory, ResizeBufferGrowsZeroFilledAndShrinksOnlyWhenAsked) {
  char* Buffer = nullptr;
  std::int32_t Size = 0;
  ResizeBuffer(16, Buffer, Size, false);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(Size, 16);
  for (int I = 0; I < 16; ++I) EXPECT_EQ(Buffer[I], 0);
  std::memset(Buffer, 'a', 16);

  // Growing keeps the contents and zeroes the added bytes.
  ResizeBuffer(40, Buffer, Size, false);
  EXPECT_EQ(Size, 40);
  for (int I = 0; I < 16; ++I) EXPECT_EQ(Buffer[I], 'a');
  for (int I = 16; I < 40; ++I) EXPECT_EQ(Buffer[I], 0);

  // The same size, or a smaller one without shrink, changes nothing.
  char* Before = Buffer;
  ResizeBuffer(40, Buffer, Size, true);
  ResizeBuffer(10, Buffer, Size, false);
  EXPECT_EQ(Buffer, Before);
  EXPECT_EQ(Size, 40);

  // Shrinking keeps the contents up to the new size.
  ResizeBuffer(10, Buffer, Size, true);
  EXPECT_EQ(Size, 10);
  for (int I = 0; I < 10; ++I) EXPECT_EQ(Buffer[I], 'a');

  // Zero or below frees the buffer.
  ResizeBuffer(0, Buffer, Size, false);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Size, 0);
  ResizeBuffer(-5, Buffer, Size, true);
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Size, 0);
}

TEST(OSMemory, DeAllocMemClearsThePointer) {
  auto* Block = static_cast<int*>(AllocMem(sizeof(int) * 4));
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(Block[3], 0);
  DeAllocMem(Block);
  EXPECT_EQ(Block, nullptr);
  DeAllocMem(Block);  // a null pointer is left alone
  EXPECT_EQ(AllocMem(0), nullptr);
}

}  // namespace
}  // namespace vorlex
