// Memory the page cache frees in bulk at a transaction's end, kept for the
// next transaction instead of going back to the heap: the slabs the buffers
// of appended blocks are carved from (see TBlockSlabs), and the arrays that
// grow by one entry for every block a transaction touches (the lists of
// touched and dirty buffers, the index of appended blocks). Handed back to
// the heap at a commit, that memory is trimmed off the heap's top or
// unmapped and returned to the system, and the next transaction faults every
// page of it in again, which costs far more than writing the page. Kept
// here, the next transaction finds it mapped.
//
// Blocks are pooled in sizes that are powers of two, from SmallestBlock to
// LargestBlock, a request taking the next size up; one for less than half
// the smallest or more than the largest is the heap's. What the pool
// keeps is bounded (KeptBytes): an application that ran one very large
// transaction keeps no more than that of it, the rest goes back to the heap.
// The pool is one for the whole process and thread-safe: the sessions of a
// server change their tables at once, and a block taken by one thread may be
// given back by another.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace vorlex {

class TMemoryPool {
 public:
  static constexpr std::size_t SmallestBlock = 8 * 1024;
  static constexpr std::size_t LargestBlock = 4 * 1024 * 1024;
  // The most bytes of free blocks kept (see the definition for the reason).
  static const std::size_t KeptBytes;

  // The bytes a block for Bytes bytes takes: the next pooled size, or Bytes
  // when no pooled size fits.
  static std::size_t BlockBytes(std::size_t Bytes) noexcept;
  // A block of at least Bytes bytes, aligned for any object, its contents
  // undefined: a kept one when there is one. Raises std::bad_alloc.
  static void* Take(std::size_t Bytes);
  // Gives back a block Take handed out for the same Bytes: kept while the
  // pool holds less than KeptBytes, freed otherwise. Under the address
  // sanitizer a kept block is unreachable until it is taken again.
  static void Give(void* Block, std::size_t Bytes) noexcept;
  // The bytes of the blocks kept now.
  static std::size_t Kept() noexcept;
  // Gives every kept block back to the heap: for an application that wants
  // the memory back after a large job, and for tests.
  static void Trim() noexcept;
};

// An allocator of storage from the pool, for the arrays that grow with a
// transaction.
template <class T>
class TPoolAllocator {
 public:
  using value_type = T;
  TPoolAllocator() noexcept = default;
  template <class U>
  TPoolAllocator(const TPoolAllocator<U>& /*Other*/) noexcept {}
  T* allocate(std::size_t Count) {
    if (Count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(TMemoryPool::Take(Count * sizeof(T)));
  }
  void deallocate(T* Block, std::size_t Count) noexcept {
    TMemoryPool::Give(Block, Count * sizeof(T));
  }
  template <class U>
  bool operator==(const TPoolAllocator<U>& /*Other*/) const noexcept {
    return true;
  }
};

template <class T>
using TPoolVector = std::vector<T, TPoolAllocator<T>>;

}  // namespace vorlex
