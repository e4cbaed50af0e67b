/*
 * Keeps the engine's blocks on the C heap, so that calloc, realloc and free stay paired. The raw
 * functions work untyped beneath the header's templates, which copy the resulting pointer back to
 * the caller's typed one. The rounding helper touches no memory.
 */
#include "engine/foundation/os/os_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vorlex {

void* AllocMem(std::size_t Size) {
  if (Size == 0) return nullptr;
  void* Block = std::calloc(1, Size);
  if (Block == nullptr) throw std::bad_alloc();
  return Block;
}

void DeAllocMemRaw(void*& Block) {
  if (Block != nullptr) {
    std::free(Block);
    Block = nullptr;
  }
}

void ResizeBufferRaw(std::int32_t NewSize, void*& Buffer, std::int32_t& Size, bool Shrink) {
  if (NewSize <= 0) {
    if (Size > 0 || Buffer != nullptr) DeAllocMemRaw(Buffer);
    Size = 0;
    return;
  }
  if (NewSize > Size) {
    if (Size <= 0 || Buffer == nullptr) {
      void* Fresh = AllocMem(static_cast<std::size_t>(NewSize));
      DeAllocMemRaw(Buffer);
      Buffer = Fresh;
    } else {
      // A failed realloc leaves the old block allocated, so its result is held apart: Buffer and
      // Size still describe that block when the exception leaves.
      void* Grown = std::realloc(Buffer, static_cast<std::size_t>(NewSize));
      if (Grown == nullptr) throw std::bad_alloc();
      // realloc does not clear what it adds: growing from 8 to 12 zeroes bytes 8 to 11.
      std::memset(static_cast<char*>(Grown) + Size, 0, static_cast<std::size_t>(NewSize - Size));
      Buffer = Grown;
    }
    Size = NewSize;
  } else if (NewSize < Size && Shrink) {
    void* Shrunk = std::realloc(Buffer, static_cast<std::size_t>(NewSize));
    if (Shrunk == nullptr) throw std::bad_alloc();
    Buffer = Shrunk;
    Size = NewSize;
  }
}

std::int32_t BlockOffset(std::int32_t Value, std::int32_t BlockSize) {
  // A block size of 0 has no multiples: the value stays as it is.
  if (BlockSize == 0) return Value;
  const std::int64_t Wide = Value, Block = BlockSize;
  if (Wide % Block == 0) return Value;
  // For 10 and 4 this is (2 + 1) * 4 = 12.
  return static_cast<std::int32_t>((Wide / Block + 1) * Block);
}

}  // namespace vorlex
