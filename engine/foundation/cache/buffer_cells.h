// Storage for the buffers a cache makes, handed out in cells of a few
// shared heap blocks (slabs) instead of one heap block per buffer. A
// transaction keeps one buffer for every record it appends until the commit,
// which frees them all: per buffer, an allocation and a free of the heap
// cost more than the rest of making and dropping it.
//
// A slab goes back to the heap as soon as its last cell is freed and no new
// cell will come from it, so the cache holds no more memory than its live
// buffers and the free room of the slab being filled. Slabs are small (far
// below the size the heap maps from the system on its own), so a slab freed
// and another made later reuse the heap's memory like single buffers do.
//
// Every heap-made buffer carries a cell header in front of it, whether it
// lies in a slab or alone, so that deleting a buffer finds its slab (see
// TBuffer's operator new and delete). Cells are used by one thread, the
// thread of the cache's session.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

class TBufferSlab;

// What lies in front of every heap-made buffer: its slab, or null when the
// buffer has a heap block of its own. 16 bytes keep the buffer aligned as
// the heap aligns.
struct alignas(16) TCellHeader {
  TBufferSlab* Slab = nullptr;
};

// Raw memory of Size bytes behind a cell header of its own; freed by
// FreeCell.
void* AllocateLoneCell(std::size_t Size);
// Frees the memory of a buffer (Object points behind its header): gives the
// cell back to its slab, freeing the slab with its last cell, or frees the
// buffer's own heap block.
void FreeCell(void* Object);

class TBufferCells {
 public:
  TBufferCells() = default;
  // Cells still in use keep their slab; it goes with its last cell.
  ~TBufferCells();
  TBufferCells(const TBufferCells&) = delete;
  TBufferCells& operator=(const TBufferCells&) = delete;

  // Raw memory for a buffer of Size bytes, behind its cell header; freed
  // through FreeCell. Cells of one size share slabs; another size starts a
  // new slab.
  void* Allocate(std::size_t Size);

 private:
  // Leaves the slab being filled; it is freed now when no cell of it lives.
  void RetireCurrent();

  TBufferSlab* Current = nullptr;
};

}  // namespace vorlex
