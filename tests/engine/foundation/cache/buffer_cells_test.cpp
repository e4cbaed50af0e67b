// The cells cached buffers are made in: cells handed out never overlap,
// whatever sizes follow one another, and a cell stays usable however long
// it outlives the others of its slab and the cells' owner (the sanitizer
// reports a slab freed too early).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/foundation/cache/buffer_cells.h"

namespace vorlex::testing {
namespace {

struct TCell {
  char* Bytes;
  std::size_t Size;
  char Pattern;
};

void Fill(const TCell& Cell) {
  std::memset(Cell.Bytes, Cell.Pattern, Cell.Size);
}

bool Intact(const TCell& Cell) {
  return std::all_of(Cell.Bytes, Cell.Bytes + Cell.Size,
                     [&](char Byte) { return Byte == Cell.Pattern; });
}

TEST(BufferCells, CellsNeverOverlapAndOutliveTheirOwner) {
  // Sizes that share slabs, sizes that switch slabs back and forth, and a
  // size too large for a slab.
  const std::size_t Sizes[] = {40, 40, 40, 200, 40, 200, 200, 3000, 40};
  std::mt19937 Random(11);
  std::vector<TCell> Cells;
  auto Owner = std::make_unique<TBufferCells>();
  for (int Round = 0; Round < 60; ++Round) {
    for (std::size_t Size : Sizes) {
      TCell Cell{static_cast<char*>(Owner->Allocate(Size)), Size,
                 static_cast<char>(Cells.size() % 251 + 1)};
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(Cell.Bytes) % alignof(std::max_align_t), 0u);
      Fill(Cell);
      Cells.push_back(Cell);
    }
  }
  for (const TCell& Cell : Cells) ASSERT_TRUE(Intact(Cell));

  // Most cells go in random order; every tenth stays, scattered over the
  // slabs, while the owner goes.
  std::shuffle(Cells.begin(), Cells.end(), Random);
  std::vector<TCell> Staying;
  for (std::size_t I = 0; I < Cells.size(); ++I) {
    if (I % 10 == 0) {
      Staying.push_back(Cells[I]);
    } else {
      FreeCell(Cells[I].Bytes);
    }
  }
  Owner.reset();
  for (const TCell& Cell : Staying) {
    ASSERT_TRUE(Intact(Cell));
    Fill(Cell);
    FreeCell(Cell.Bytes);
  }
}

TEST(BufferCells, LoneCellsAndNullAreFreedLikeSlabCells) {
  void* Lone = AllocateLoneCell(64);
  std::memset(Lone, 7, 64);
  FreeCell(Lone);
  FreeCell(nullptr);
}

}  // namespace
}  // namespace vorlex::testing
