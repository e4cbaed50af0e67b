#include "engine/foundation/cache/memory_pool.h"

#include <array>
#include <bit>
#include <mutex>

#include "engine/foundation/cache/memory_poison.h"

namespace vorlex {

namespace {

// The slabs and arrays a transaction appending about a hundred thousand
// short rows frees at its commit; a small share of what such a transaction
// holds until then (its appended records stay in memory until the commit),
// and a bound an application that embeds the engine can afford to leave
// idle after it ran one very large transaction.
constexpr std::size_t KeptLimit = 32 * 1024 * 1024;

constexpr unsigned SmallestShift = std::countr_zero(TMemoryPool::SmallestBlock);
constexpr unsigned Sizes = std::countr_zero(TMemoryPool::LargestBlock) - SmallestShift + 1;
static_assert(std::has_single_bit(TMemoryPool::SmallestBlock) &&
              std::has_single_bit(TMemoryPool::LargestBlock));
static_assert(KeptLimit % TMemoryPool::LargestBlock == 0);

// The size a request of Bytes takes from, or Sizes when none.
unsigned SizeOf(std::size_t Bytes) {
  if (Bytes > TMemoryPool::LargestBlock) return Sizes;
  if (Bytes <= TMemoryPool::SmallestBlock) return 0;
  return static_cast<unsigned>(std::bit_width(Bytes - 1)) - SmallestShift;
}

// A request this much smaller than the smallest block is the heap's: an
// array that never grows large costs no pooled block.
constexpr std::size_t LeastPooled = TMemoryPool::SmallestBlock / 2 + 1;

// The most blocks of one size the bound lets the pool keep, and where that
// size's places start in the array of places below.
constexpr std::size_t RoomOf(unsigned Size) {
  return KeptLimit / (TMemoryPool::SmallestBlock << Size);
}
constexpr std::array<std::size_t, Sizes + 1> FirstPlaces = [] {
  std::array<std::size_t, Sizes + 1> First{};
  for (unsigned Size = 0; Size < Sizes; ++Size) First[Size + 1] = First[Size] + RoomOf(Size);
  return First;
}();

// The kept blocks, each size's in its own places, the one given back last on
// top (its bytes are likeliest still in the processor's caches). The blocks
// are listed here rather than linked through their own bytes: under the
// address sanitizer a kept block is unreachable whole, and the leak checker
// sees them all from here. Constant-initialized and never destroyed: a block
// may be given back while the process exits.
constinit std::mutex PoolLock;
constinit std::array<void*, FirstPlaces[Sizes]> KeptPlaces{};
constinit std::array<std::size_t, Sizes> KeptCounts{};
constinit std::size_t KeptTotal = 0;

}  // namespace

const std::size_t TMemoryPool::KeptBytes = KeptLimit;

std::size_t TMemoryPool::BlockBytes(std::size_t Bytes) noexcept {
  const unsigned Size = SizeOf(Bytes);
  return Bytes < LeastPooled || Size == Sizes ? Bytes : SmallestBlock << Size;
}

void* TMemoryPool::Take(std::size_t Bytes) {
  const unsigned Size = SizeOf(Bytes);
  if (Bytes < LeastPooled || Size == Sizes) return ::operator new(Bytes);
  const std::size_t Taken = SmallestBlock << Size;
  {
    const std::lock_guard<std::mutex> Hold(PoolLock);
    if (KeptCounts[Size] > 0) {
      void* Block = KeptPlaces[FirstPlaces[Size] + --KeptCounts[Size]];
      KeptTotal -= Taken;
      UnpoisonMemory(Block, Taken);
      return Block;
    }
  }
  return ::operator new(Taken);
}

void TMemoryPool::Give(void* Block, std::size_t Bytes) noexcept {
  if (Block == nullptr) return;
  const unsigned Size = SizeOf(Bytes);
  if (Bytes < LeastPooled || Size == Sizes) {
    ::operator delete(Block);
    return;
  }
  const std::size_t Taken = SmallestBlock << Size;
  {
    const std::lock_guard<std::mutex> Hold(PoolLock);
    // Within the bound, the size's places have room too.
    if (KeptTotal + Taken <= KeptLimit) {
      KeptPlaces[FirstPlaces[Size] + KeptCounts[Size]++] = Block;
      KeptTotal += Taken;
      PoisonMemory(Block, Taken);
      return;
    }
  }
  ::operator delete(Block);
}

void TMemoryPool::Trim() noexcept {
  for (unsigned Size = 0; Size < Sizes; ++Size) {
    const std::size_t Bytes = SmallestBlock << Size;
    for (;;) {
      void* Block = nullptr;
      {
        const std::lock_guard<std::mutex> Hold(PoolLock);
        if (KeptCounts[Size] == 0) break;
        Block = KeptPlaces[FirstPlaces[Size] + --KeptCounts[Size]];
        KeptTotal -= Bytes;
      }
      // Freed outside the lock: the heap's work holds up no other thread.
      UnpoisonMemory(Block, Bytes);
      ::operator delete(Block);
    }
  }
}

std::size_t TMemoryPool::Kept() noexcept {
  const std::lock_guard<std::mutex> Hold(PoolLock);
  return KeptTotal;
}

}  // namespace vorlex
