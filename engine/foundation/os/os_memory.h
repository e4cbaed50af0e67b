// Memory blocks of the engine's allocator: blocks handed between the engine,
// its callbacks and the components are allocated and freed only here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

// A zero-filled block of Size bytes (null for 0); throws std::bad_alloc.
void* AllocMem(std::size_t Size);

void DeAllocMemRaw(void*& Block);

// Frees the block when the pointer is not null and sets the pointer to null.
template <class T>
void DeAllocMem(T*& Block) {
  void* Raw = const_cast<void*>(static_cast<const void*>(Block));
  DeAllocMemRaw(Raw);
  Block = nullptr;
}

void ResizeBufferRaw(std::int32_t NewSize, void*& Buffer, std::int32_t& Size, bool Shrink);

// Grows, shrinks or frees a buffer of the engine's allocator:
// - NewSize above the current Size: an empty buffer is allocated zero-filled,
//   a larger one is reallocated with the added bytes zeroed; Size = NewSize;
// - 0 < NewSize < Size: with Shrink the buffer is reallocated to NewSize
//   (contents kept up to it), without Shrink nothing changes;
// - NewSize 0 or below: the buffer is freed, Size becomes 0.
// Throws std::bad_alloc when memory runs out, leaving buffer and size as they were.
template <class T>
void ResizeBuffer(std::int32_t NewSize, T*& Buffer, std::int32_t& Size, bool Shrink) {
  void* Raw = Buffer;
  ResizeBufferRaw(NewSize, Raw, Size, Shrink);
  Buffer = static_cast<T*>(Raw);
}

// A block of the engine's allocator owned by one scope, as the compression
// and cipher hooks hand them out: the scope frees it, however it is left.
class TEngineBuffer {
 public:
  TEngineBuffer() = default;
  ~TEngineBuffer() { DeAllocMem(Data); }
  TEngineBuffer(const TEngineBuffer&) = delete;
  TEngineBuffer& operator=(const TEngineBuffer&) = delete;
  void* Data = nullptr;
  int Size = 0;
};

// Value rounded up to the next multiple of BlockSize (a multiple stays as it is).
std::int32_t BlockOffset(std::int32_t Value, std::int32_t BlockSize);

}  // namespace vorlex
