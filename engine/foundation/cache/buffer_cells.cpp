#include "engine/foundation/cache/buffer_cells.h"

#include <algorithm>
#include <new>

namespace vorlex {

namespace {

// The most bytes of one slab. Slabs stay small blocks of the heap: freeing
// larger ones side by side (a commit frees every slab of its transaction)
// merges them into free runs that the heap gives back to the system at
// once, and the next transaction faults all of that memory in again
// (slabs of 4 KB and more made a transaction of 1,000 rows take several
// times as long); freed small blocks stay with the heap for the next
// transaction, as the buffers' own blocks do.
constexpr std::size_t MaxSlabBytes = 2 * 1024;
// Fewer cells than this per slab save too little: such buffers are made
// alone.
constexpr std::size_t MinSlabCells = 4;

constexpr std::size_t RoundToHeader(std::size_t Bytes) {
  return (Bytes + sizeof(TCellHeader) - 1) / sizeof(TCellHeader) * sizeof(TCellHeader);
}

}  // namespace

// A slab: this bookkeeping, then Cells cells of CellSize bytes, each a cell
// header and a buffer.
class TBufferSlab {
 public:
  static TBufferSlab* Make(std::size_t CellSize, std::size_t Cells) {
    void* Raw = ::operator new(RoundToHeader(sizeof(TBufferSlab)) + CellSize * Cells);
    return ::new (Raw) TBufferSlab(CellSize, Cells);
  }

  std::size_t GetCellSize() const { return CellSize; }
  bool Full() const { return Used == Cells; }

  // The next cell's buffer place, its header set.
  void* Take() {
    char* Cell =
        reinterpret_cast<char*>(this) + RoundToHeader(sizeof(TBufferSlab)) + Used * CellSize;
    ++Used;
    ++Live;
    auto* Header = ::new (Cell) TCellHeader;
    Header->Slab = this;
    return Cell + sizeof(TCellHeader);
  }

  // One cell given back; the slab goes when it was the last and the slab
  // is retired.
  void Release() {
    --Live;
    FreeWhenEmpty();
  }
  // No more cells will be taken from the slab.
  void Retire() {
    Retired = true;
    FreeWhenEmpty();
  }

 private:
  TBufferSlab(std::size_t ACellSize, std::size_t ACells) : CellSize(ACellSize), Cells(ACells) {}

  void FreeWhenEmpty() {
    if (Live != 0 || !Retired) return;
    this->~TBufferSlab();
    ::operator delete(static_cast<void*>(this));
  }

  std::size_t CellSize;
  std::size_t Cells;
  std::size_t Used = 0;
  std::size_t Live = 0;
  bool Retired = false;
};

void* AllocateLoneCell(std::size_t Size) {
  void* Raw = ::operator new(sizeof(TCellHeader) + Size);
  ::new (Raw) TCellHeader;
  return static_cast<char*>(Raw) + sizeof(TCellHeader);
}

void FreeCell(void* Object) {
  if (Object == nullptr) return;
  auto* Header = std::launder(
      reinterpret_cast<TCellHeader*>(static_cast<char*>(Object) - sizeof(TCellHeader)));
  if (Header->Slab != nullptr) {
    Header->Slab->Release();
  } else {
    ::operator delete(static_cast<void*>(Header));
  }
}

TBufferCells::~TBufferCells() {
  RetireCurrent();
}

void TBufferCells::RetireCurrent() {
  if (Current == nullptr) return;
  TBufferSlab* Leaving = Current;
  Current = nullptr;
  Leaving->Retire();
}

void* TBufferCells::Allocate(std::size_t Size) {
  const std::size_t CellSize = RoundToHeader(sizeof(TCellHeader) + Size);
  if (Current != nullptr && (Current->Full() || Current->GetCellSize() != CellSize))
    RetireCurrent();
  if (Current == nullptr) {
    const std::size_t Cells = MaxSlabBytes / CellSize;
    if (Cells < MinSlabCells) return AllocateLoneCell(Size);
    Current = TBufferSlab::Make(CellSize, Cells);
  }
  return Current->Take();
}

}  // namespace vorlex
