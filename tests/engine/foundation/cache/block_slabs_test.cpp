// The slabs that carve appended blocks' buffers: pieces are aligned, never
// overlap, span several slabs, and every slab is freed with its last piece
// whichever order they are given back in and whether the carver is gone by
// then (the leak checker of the sanitized build sees any slab left over).
#include "engine/foundation/cache/block_slabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/foundation/cache/buffer.h"
#include "tests/engine/foundation/cache/cache_test_files.h"

namespace vorlex {
namespace {

struct TPiece {
  unsigned char* Bytes;
  std::size_t Size;
  unsigned char Mark;
};

TEST(BlockSlabsTest, PiecesAreAlignedApartAndFreedWithTheirSlabsInAnyOrder) {
  std::mt19937 Random(7);
  for (const bool CarverFirst : {false, true}) {
    auto Slabs = std::make_unique<TBlockSlabs>();
    std::vector<TPiece> Pieces;
    std::size_t Total = 0;
    // Sizes of every remainder modulo the alignment, enough for several slabs.
    for (std::size_t At = 0; Total < 5 * TBlockSlabs::SlabBytes; ++At) {
      const std::size_t Size = 1 + (At * 37) % 300;
      auto* Bytes = static_cast<unsigned char*>(Slabs->Carve(Size));
      ASSERT_NE(Bytes, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(Bytes) % TBlockSlabs::PieceAlign, 0u);
      const auto Mark = static_cast<unsigned char>(At);
      std::memset(Bytes, Mark, Size);
      Pieces.push_back({Bytes, Size, Mark});
      Total += Size;
    }
    // Every piece still holds what was written into it: none overlaps another.
    for (const TPiece& Piece : Pieces)
      for (std::size_t At = 0; At < Piece.Size; ++At) ASSERT_EQ(Piece.Bytes[At], Piece.Mark);
    std::shuffle(Pieces.begin(), Pieces.end(), Random);
    if (CarverFirst) Slabs.reset();
    for (const TPiece& Piece : Pieces) TBlockSlabs::Release(Piece.Bytes, Piece.Size);
  }
}

TEST(BlockSlabsTest, LargePiecesAreLeftToTheHeap) {
  TBlockSlabs Slabs;
  EXPECT_EQ(Slabs.Carve(TBlockSlabs::LargestPiece + 1), nullptr);
  void* Largest = Slabs.Carve(TBlockSlabs::LargestPiece);
  ASSERT_NE(Largest, nullptr);
  TBlockSlabs::Release(Largest, TBlockSlabs::LargestPiece);
}

// A carved buffer is an ordinary buffer of its type, deleted like any other;
// one too large to carve is made on the heap.
TEST(BlockSlabsTest, CarvedBuffersAreDeletedThroughTheirBaseType) {
  testing::TStandInTable Table;
  testing::TTestFile File(&Table, "slabs", true, 64);
  TBlockSlabs Slabs;
  std::vector<std::unique_ptr<TBuffer>> Buffers;
  for (int At = 0; At < 300; ++At) {
    Buffers.emplace_back(TBuffer::MakeCarved<testing::TCipherBuffer>(Slabs, &File, 64, true));
    ASSERT_EQ(Buffers.back()->Data.size(), 64u);
    EXPECT_TRUE(std::all_of(Buffers.back()->Data.begin(), Buffers.back()->Data.end(),
                            [](char Byte) { return Byte == 0; }));
    std::memset(Buffers.back()->Data.data(), At, 64);
  }
  for (std::size_t At = 0; At < Buffers.size(); ++At)
    EXPECT_EQ(static_cast<unsigned char>(Buffers[At]->Data[63]), static_cast<unsigned char>(At));
  Buffers.emplace_back(
      TBuffer::MakeCarved<testing::TCipherBuffer>(Slabs, &File, TBlockSlabs::LargestPiece, true));
  EXPECT_EQ(Buffers.back()->Data.size(), 64u);
  // Every other one first, then the rest.
  for (std::size_t At = 0; At < Buffers.size(); At += 2) Buffers[At].reset();
  Buffers.clear();
}

}  // namespace
}  // namespace vorlex
