// Storage for the buffers a cache makes, several to one heap block (a slab).
// A transaction makes a buffer for every record it appends and the commit
// frees most of them again: one allocation and one free for a slab of
// buffers cost far less than one of each for every buffer. A slab goes back
// to the heap when its last buffer is freed and no more are placed in it;
// the slab buffers are being placed in stays until it is full or its owner
// lets it go. Slabs are small, so that a few buffers that stay in the cache
// after the rest left keep little storage alive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

// One slab: this header, then its slots.
class TBufferSlab;

class TBufferSlabs {
 public:
  TBufferSlabs() = default;
  ~TBufferSlabs() { Abandon(); }
  TBufferSlabs(const TBufferSlabs&) = delete;
  TBufferSlabs& operator=(const TBufferSlabs&) = delete;

  // Buffers larger than this get a heap block of their own: a slab of them
  // would keep too much alive for the one buffer that stays.
  static constexpr std::size_t LargestSlot = 4096;
  static constexpr std::size_t SlotsPerSlab = 16;

  // Room for one object of Bytes bytes (at most LargestSlot), aligned for
  // any object, in the slab returned in Slab. Give it back with Release once
  // the object is destroyed. Raises like operator new when out of memory.
  void* Take(std::size_t Bytes, TBufferSlab*& Slab);
  // An object placed in Slab is gone; the slab is freed when that was its
  // last one and its owner places no more in it. Needs no owner: a slab may
  // outlive the TBufferSlabs it came from.
  static void Release(TBufferSlab* Slab) noexcept;
  // Places nothing more in the current slab, which is freed at once when
  // nothing lives in it, else with the last object that does.
  void Abandon() noexcept;

 private:
  TBufferSlab* Current = nullptr;
  std::size_t SlotBytes = 0;  // the size of Current's slots
  std::size_t Placed = 0;     // slots of Current handed out so far
};

}  // namespace vorlex
