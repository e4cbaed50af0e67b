// The process's pool of freed slabs and arrays: a block given back is the
// next one taken of its size, sizes outside the pooled ones are the heap's,
// what is kept never passes the bound, several threads take and give at
// once, and under the address sanitizer a kept block, or a piece of a slab
// given back, cannot be touched unnoticed. The pool is one for the process:
// a test that counts what is kept trims it first.
#include "engine/foundation/cache/memory_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/foundation/cache/block_slabs.h"

namespace vorlex {
namespace {

TEST(MemoryPoolTest, BlocksArePooledInPowersOfTwo) {
  TMemoryPool::Trim();
  struct TCase {
    std::size_t Bytes;
    std::size_t Block;
    bool Pooled;
  };
  constexpr std::size_t Smallest = TMemoryPool::SmallestBlock;
  constexpr std::size_t Largest = TMemoryPool::LargestBlock;
  // Small requests and those past the largest block are the heap's.
  const TCase Cases[] = {{1, 1, false},
                         {Smallest / 2, Smallest / 2, false},
                         {Smallest / 2 + 1, Smallest, true},
                         {Smallest, Smallest, true},
                         {Smallest + 1, 2 * Smallest, true},
                         {3 * Smallest, 4 * Smallest, true},
                         {Largest, Largest, true},
                         {Largest + 1, Largest + 1, false}};
  for (const TCase& Case : Cases) {
    EXPECT_EQ(TMemoryPool::BlockBytes(Case.Bytes), Case.Block) << Case.Bytes;
    // Every byte of the block is usable, and giving it back keeps it only
    // when it is of a pooled size.
    auto* Block = static_cast<unsigned char*>(TMemoryPool::Take(Case.Bytes));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(Block) % alignof(std::max_align_t), 0u);
    std::memset(Block, 0x5A, Case.Block);
    TMemoryPool::Give(Block, Case.Bytes);
    EXPECT_EQ(TMemoryPool::Kept(), Case.Pooled ? Case.Block : 0) << Case.Bytes;
    if (!Case.Pooled) continue;
    // The block kept is the next one taken of its size.
    void* Again = TMemoryPool::Take(Case.Bytes);
    EXPECT_EQ(Again, Block);
    EXPECT_EQ(TMemoryPool::Kept(), 0u);
    TMemoryPool::Give(Again, Case.Bytes);
    TMemoryPool::Trim();
  }
}

TEST(MemoryPoolTest, WhatIsKeptStaysWithinTheBound) {
  // More of the largest blocks than the pool keeps, all given back at once
  // as a large transaction's commit does: the pool keeps what fits and the
  // heap takes the rest (the leak checker of the sanitized build sees any
  // block lost on the way).
  constexpr std::size_t Largest = TMemoryPool::LargestBlock;
  const std::size_t Count = TMemoryPool::KeptBytes / Largest + 3;
  std::vector<void*> Blocks;
  for (std::size_t At = 0; At < Count; ++At) Blocks.push_back(TMemoryPool::Take(Largest));
  for (void* Block : Blocks) TMemoryPool::Give(Block, Largest);
  EXPECT_LE(TMemoryPool::Kept(), TMemoryPool::KeptBytes);
  EXPECT_GT(TMemoryPool::Kept() + Largest, TMemoryPool::KeptBytes);
  // Taken again, the kept ones leave the pool.
  const std::size_t Full = TMemoryPool::Kept();
  Blocks.clear();
  for (std::size_t At = 0; At < 2; ++At) Blocks.push_back(TMemoryPool::Take(Largest));
  EXPECT_EQ(TMemoryPool::Kept(), Full - 2 * Largest);
  for (void* Block : Blocks) TMemoryPool::Give(Block, Largest);
  // Trimmed, the pool keeps nothing.
  TMemoryPool::Trim();
  EXPECT_EQ(TMemoryPool::Kept(), 0u);
}

TEST(MemoryPoolTest, ArraysGrowThroughPooledBlocksAndKeepTheirEntries) {
  TMemoryPool::Trim();
  TPoolVector<std::uint64_t> Entries;
  for (std::uint64_t At = 0; At < 300000; ++At) Entries.push_back(At * 7);
  for (std::uint64_t At = 0; At < Entries.size(); ++At) ASSERT_EQ(Entries[At], At * 7);
  // Every smaller array it grew through is kept already; the last one
  // joins them when the array goes.
  const std::size_t Before = TMemoryPool::Kept();
  EXPECT_GT(Before, 0u);
  const std::size_t Bytes = Entries.capacity() * sizeof(std::uint64_t);
  TPoolVector<std::uint64_t>().swap(Entries);
  EXPECT_EQ(TMemoryPool::Kept(), Before + TMemoryPool::BlockBytes(Bytes));
  TMemoryPool::Trim();
}

TEST(MemoryPoolTest, ThreadsTakeAndGiveAtOnce) {
  // Each thread marks the blocks it holds with its own byte and checks the
  // mark before giving them back: a block handed to two threads at once
  // shows up as another thread's mark.
  constexpr int Threads = 4;
  std::vector<std::thread> Workers;
  std::vector<int> Faults(Threads, 0);
  for (int Thread = 0; Thread < Threads; ++Thread) {
    Workers.emplace_back([Thread, &Faults] {
      const auto Mark = static_cast<unsigned char>(Thread + 1);
      std::vector<std::pair<unsigned char*, std::size_t>> Held;
      const auto GiveAll = [&] {
        for (const auto& [Block, Size] : Held) {
          if (Block[0] != Mark || Block[Size - 1] != Mark) ++Faults[Thread];
          TMemoryPool::Give(Block, Size);
        }
        Held.clear();
      };
      for (int Round = 0; Round < 2000; ++Round) {
        const std::size_t Size = TMemoryPool::SmallestBlock << (Round % 3);
        auto* Taken = static_cast<unsigned char*>(TMemoryPool::Take(Size));
        std::memset(Taken, Mark, Size);
        Held.emplace_back(Taken, Size);
        if (Held.size() == 8) GiveAll();
      }
      GiveAll();
    });
  }
  for (std::thread& Worker : Workers) Worker.join();
  for (int Thread = 0; Thread < Threads; ++Thread) EXPECT_EQ(Faults[Thread], 0) << Thread;
}

#if defined(__SANITIZE_ADDRESS__)
// A touch of memory given back is reported, whether the pool keeps it whole
// or it is a piece of a slab whose other pieces live on.
TEST(MemoryPoolDeathTest, MemoryGivenBackCannotBeTouched) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* Block = static_cast<volatile char*>(TMemoryPool::Take(TMemoryPool::SmallestBlock));
        TMemoryPool::Give(const_cast<char*>(Block), TMemoryPool::SmallestBlock);
        Block[100] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        TBlockSlabs Slabs;
        auto* Piece = static_cast<volatile char*>(Slabs.Carve(64));
        void* Other = Slabs.Carve(64);
        TBlockSlabs::Release(const_cast<char*>(Piece), 64);
        (void)Other;
        Piece[10] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto* Slabs = new TBlockSlabs;
        auto* Piece = static_cast<volatile char*>(Slabs->Carve(64));
        delete Slabs;
        // The slab's last piece goes, and the slab with it, into the pool.
        TBlockSlabs::Release(const_cast<char*>(Piece), 64);
        Piece[10] = 1;
      },
      "use-after-poison");
}
#endif

}  // namespace
}  // namespace vorlex
