/*
 * Keeps one running tally of heap requests: the replaced operator new adds to it directly, and
 * wrappers placed in SQLite's method table add to it before forwarding to the saved originals.
 * Frees never lower it, so a cost is the difference of two readings.
 */
#include "bench/engine/cursor/sidebyside/heap_counter.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vorlex::sidebyside {
namespace {

std::atomic<std::uint64_t> Allocations{0};

void Count() {
  Allocations.fetch_add(1, std::memory_order_relaxed);
}

sqlite3_mem_methods LiteDefault{};

void* LiteMalloc(int Bytes) {
  Count();
  return LiteDefault.xMalloc(Bytes);
}

// A resize counts as one allocation, even when the block stays in place.
void* LiteRealloc(void* Block, int Bytes) {
  Count();
  return LiteDefault.xRealloc(Block, Bytes);
}

}  // namespace

std::uint64_t HeapAllocations() {
  return Allocations.load(std::memory_order_relaxed);
}

void CountLiteAllocations() {
  // Must precede the install: fetched afterwards, the table would hold the wrappers, which would
  // then call themselves without end.
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &LiteDefault);
  sqlite3_mem_methods Counting = LiteDefault;
  Counting.xMalloc = LiteMalloc;
  Counting.xRealloc = LiteRealloc;
  // SQLite copies the struct, so a local is enough.
  sqlite3_config(SQLITE_CONFIG_MALLOC, &Counting);
}

}  // namespace vorlex::sidebyside

// The replaced global allocation functions: the array and no-throw forms
// of the standard library call these.
void* operator new(std::size_t Bytes) {
  vorlex::sidebyside::Allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion here, so zero bytes become one.
  if (void* Block = std::malloc(Bytes == 0 ? 1 : Bytes)) return Block;
  throw std::bad_alloc();
}

// Counted once, by the forwarded call.
void* operator new[](std::size_t Bytes) {
  return ::operator new(Bytes);
}

void operator delete(void* Block) noexcept {
  std::free(Block);
}

void operator delete(void* Block, std::size_t /*Bytes*/) noexcept {
  std::free(Block);
}

void operator delete[](void* Block) noexcept {
  std::free(Block);
}

void operator delete[](void* Block, std::size_t /*Bytes*/) noexcept {
  std::free(Block);
}
