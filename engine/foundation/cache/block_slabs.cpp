#include "engine/foundation/cache/block_slabs.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VORLEX_POISON(Address, Size) ASAN_POISON_MEMORY_REGION(Address, Size)
#define VORLEX_UNPOISON(Address, Size) ASAN_UNPOISON_MEMORY_REGION(Address, Size)
#else
#define VORLEX_POISON(Address, Size) ((void)(Address), (void)(Size))
#define VORLEX_UNPOISON(Address, Size) ((void)(Address), (void)(Size))
#endif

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

namespace {

void FreeSlab(void* Slab) {
  // Under the address sanitizer the pieces given back were marked
  // unreachable; the heap takes the slab back whole.
  VORLEX_UNPOISON(Slab, TBlockSlabs::SlabBytes);
  ::operator delete(Slab);
}

}  // namespace

TBlockSlabs::~TBlockSlabs() {
  if (Current != nullptr && --Current->Live == 0) FreeSlab(Current);
}

void* TBlockSlabs::Carve(std::size_t Bytes) {
  if (Bytes > LargestPiece) return nullptr;
  const std::size_t Taken = PiecePrefix + RoundUp(Bytes);
  if (Current == nullptr || Used + Taken > SlabBytes) {
    void* Raw = ::operator new(SlabBytes);
    TSlab* Fresh = ::new (Raw) TSlab;
    Fresh->Live = 1;
    VORLEX_POISON(static_cast<char*>(Raw) + SlabHeader, SlabBytes - SlabHeader);
    if (Current != nullptr && --Current->Live == 0) FreeSlab(Current);
    Current = Fresh;
    Used = SlabHeader;
  }
  char* At = reinterpret_cast<char*>(Current) + Used;
  VORLEX_UNPOISON(At, Taken);
  *reinterpret_cast<TSlab**>(At) = Current;
  ++Current->Live;
  Used += Taken;
  return At + PiecePrefix;
}

void TBlockSlabs::Release(void* Piece, std::size_t Bytes) noexcept {
  char* At = static_cast<char*>(Piece) - PiecePrefix;
  TSlab* Slab = *reinterpret_cast<TSlab**>(At);
  if (--Slab->Live == 0) {
    FreeSlab(Slab);
    return;
  }
  // A piece given back is never carved again: under the address sanitizer
  // a use of its first Bytes after it was given back is caught.
  VORLEX_POISON(At, PiecePrefix + Bytes);
}

}  // namespace vorlex
