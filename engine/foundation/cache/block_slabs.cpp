#include "engine/foundation/cache/block_slabs.h"

#include <new>

#include "engine/foundation/cache/memory_poison.h"

namespace vorlex {

// A slab's pieces follow its header; each piece is preceded by the slab's
// address. Live counts the pieces not yet given back, and one more while
// the slab is being carved.
struct TBlockSlabs::TSlab {
  std::size_t Live = 0;
};

namespace {

// The slab's address before each piece keeps the piece aligned.
constexpr std::size_t PieceAlign = TBlockSlabs::PieceAlign;
constexpr std::size_t PiecePrefix = sizeof(void*);
static_assert(PiecePrefix % PieceAlign == 0);

constexpr std::size_t RoundUp(std::size_t Bytes) {
  return (Bytes + PieceAlign - 1) & ~(PieceAlign - 1);
}

constexpr std::size_t SlabHeader = RoundUp(sizeof(std::size_t));

}  // namespace

TBlockSlabs::~TBlockSlabs() {
  if (Current != nullptr && --Current->Live == 0) TMemoryPool::Give(Current, SlabBytes);
}

void* TBlockSlabs::Carve(std::size_t Bytes) {
  if (Bytes > LargestPiece) return nullptr;
  const std::size_t Taken = PiecePrefix + RoundUp(Bytes);
  if (Current == nullptr || Used + Taken > SlabBytes) {
    void* Raw = TMemoryPool::Take(SlabBytes);
    TSlab* Fresh = ::new (Raw) TSlab;
    Fresh->Live = 1;
    PoisonMemory(static_cast<char*>(Raw) + SlabHeader, SlabBytes - SlabHeader);
    if (Current != nullptr && --Current->Live == 0) TMemoryPool::Give(Current, SlabBytes);
    Current = Fresh;
    Used = SlabHeader;
  }
  char* At = reinterpret_cast<char*>(Current) + Used;
  UnpoisonMemory(At, Taken);
  *reinterpret_cast<TSlab**>(At) = Current;
  ++Current->Live;
  Used += Taken;
  return At + PiecePrefix;
}

void TBlockSlabs::Release(void* Piece, std::size_t Bytes) noexcept {
  char* At = static_cast<char*>(Piece) - PiecePrefix;
  TSlab* Slab = *reinterpret_cast<TSlab**>(At);
  if (--Slab->Live == 0) {
    TMemoryPool::Give(Slab, SlabBytes);
    return;
  }
  // A piece given back is never carved again: under the address sanitizer
  // a use of its first Bytes after it was given back is caught.
  PoisonMemory(At, PiecePrefix + Bytes);
}

}  // namespace vorlex
