// Storage for the buffers of blocks a file makes new at its end, carved one
// after another out of larger blocks (slabs): a transaction that appends
// many records makes one buffer for each and frees them all at its commit
// or rollback, and one heap allocation and one free for every record cost
// more than the rest of making it. A slab goes back to the process's memory
// pool (TMemoryPool) as soon as the last buffer carved from it is freed, so
// that the next transaction carves memory that is mapped already.
//
// Each piece carries its slab's address just before it, so that freeing a
// piece needs nothing but the piece. The slabs of one file are carved and
// freed by whoever holds the file, like its buffers; only the pool is
// shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/cache/memory_pool.h"

namespace vorlex {

class TBlockSlabs {
 public:
  TBlockSlabs() = default;
  // The slab being carved is let go; it is freed once its pieces are.
  ~TBlockSlabs();
  TBlockSlabs(const TBlockSlabs&) = delete;
  TBlockSlabs& operator=(const TBlockSlabs&) = delete;

  // Storage for Bytes bytes aligned to PieceAlign, or null when a piece of
  // that size is not carved (it would take a large share of a slab): the
  // caller then allocates it on its own. Raises std::bad_alloc.
  void* Carve(std::size_t Bytes);
  // Gives back a piece Carve handed out, of which the first Bytes are
  // known to the caller; its slab is freed with its last piece.
  static void Release(void* Piece, std::size_t Bytes) noexcept;

  // The bytes of one slab, and the largest piece carved from one. A slab
  // stays while any of its pieces does: a block appended long ago and kept
  // in the cache since keeps its whole slab, so slabs are small.
  static constexpr std::size_t SlabBytes = TMemoryPool::SmallestBlock;
  static constexpr std::size_t LargestPiece = SlabBytes / 8;
  // The alignment of every piece: a buffer's, not the heap's.
  static constexpr std::size_t PieceAlign = 8;

 private:
  struct TSlab;
  // The slab pieces are carved from, held until the next one is taken.
  TSlab* Current = nullptr;
  // Where the next piece of Current starts.
  std::size_t Used = 0;
};

// A buffer of type T whose storage was carved by TBlockSlabs: deleting it
// gives the storage back to its slab. It adds nothing to T, so that a
// carved buffer is the size of any other.
template <class T>
class TCarved final : public T {
 public:
  static_assert(alignof(T) <= TBlockSlabs::PieceAlign);
  using T::T;
  static void operator delete(void* Object) { TBlockSlabs::Release(Object, sizeof(TCarved)); }
};

}  // namespace vorlex
