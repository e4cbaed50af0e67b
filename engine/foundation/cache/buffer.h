// One cached block of a buffered table file. The record, page and block
// buffers of the data, index and BLOB files derive from it and replace the
// way a block is prepared, read from and written to its disk image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/cache/block_bytes.h"
#include "engine/foundation/cache/block_slabs.h"

namespace vorlex {

class TBufferedFile;

// Where a buffer's bytes go: Capacity bytes at Bytes, or storage of the
// buffer's own when Bytes is null. Without ZeroFill the bytes are left as
// they are: for a maker that initializes the buffer right after.
struct TBlockPlace {
  char* Bytes = nullptr;
  std::size_t Capacity = 0;
  bool ZeroFill = true;
};

class TBuffer {
 public:
  explicit TBuffer(TBufferedFile* Owner, const TBlockPlace& Place = {});
  virtual ~TBuffer() = default;

  // A buffer of type T for Owner made in one heap block with room for
  // Owner's buffer size behind the object: T's constructor takes the owner
  // and the place. Without ZeroFill the caller initializes the bytes. Freed
  // with delete like any other buffer.
  template <class T>
  static T* Make(TBufferedFile* Owner, std::size_t Capacity, bool ZeroFill = true);
  // Make with the object and its bytes carved from Slabs, when they are
  // small enough to be: the buffer (of type TCarved<T>) gives its storage
  // back to its slab when it is deleted.
  template <class T>
  static T* MakeCarved(TBlockSlabs& Slabs, TBufferedFile* Owner, std::size_t Capacity,
                       bool ZeroFill = true);
  // A buffer is freed with the plain deallocation, whatever its size was:
  // one made by Make is larger than its type.
  static void operator delete(void* Object) { ::operator delete(Object); }

  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Takes Other's state, number and as many bytes as both sizes allow.
  virtual void Copy(TBuffer* Other);
  // Copies Size bytes in and marks the buffer modified.
  virtual void CopyBuffer(const char* Bytes);
  virtual void CopyToBuffer(char* Bytes) const;
  // An empty block of the given kind: zero-filled and unmodified.
  virtual void Initialize(std::uint8_t Kind);
  // Readies a buffer of the given kind that takes its block from a disk
  // image (Read) right after: Initialize, unless Read sets every byte and
  // the whole state of the buffer itself, as a record's does.
  virtual void PrepareForRead(std::uint8_t Kind) { Initialize(Kind); }
  // Takes the block from its disk image and leaves it unmodified.
  virtual void Read(char* Image);
  // Produces the block's disk image and leaves it unmodified.
  virtual void Write(char* Image);
  virtual bool IsEqualTo(const TBuffer* Other) const;
  virtual bool IsEqualToBuffer(const char* Bytes) const;

  void SetNumber(int Value) { Number = Value; }
  void SetSize(int Value);
  void ResizeFileBuffer(int Value);
  void IncUseCount() { ++UseCount; }
  void DecUseCount() {
    if (UseCount > 0) --UseCount;
  }
  void ClearUseCount() { UseCount = 0; }

  // The fields are ordered to leave no padding: a transaction keeps one
  // buffer for every record it appends, until the commit.
  TBufferedFile* File;
  TBlockBytes Data;          // Data.size() is the capacity
  TBuffer* Next = nullptr;   // toward the least recently used end
  TBuffer* Prior = nullptr;  // toward the most recently used end
  // The block's bytes as the file holds them, valid while DiskImageKnown:
  // taken when this cache read the block for a caller or wrote it, dropped
  // when the buffer takes another block or the file's bytes there change
  // otherwise. Kept by the file.
  std::vector<char> DiskImage;
  std::int32_t Number = 0;
  std::uint32_t Capacity = 0;
  std::uint16_t UseCount = 0;
  std::uint16_t Size = 0;
  bool Modified = false;
  // On the cache's list of buffers that may hold changes (see
  // TBufferedFile::FlushBuffers); kept by the block cache.
  bool Listed = false;
  // Chosen to leave the cache by the file's shrinking (AdjustBuffers);
  // marked and freed within it by the block cache.
  bool Leaving = false;
  bool DiskImageKnown = false;
};

template <class T>
T* TBuffer::Make(TBufferedFile* Owner, std::size_t Capacity, bool ZeroFill) {
  void* Raw = ::operator new(sizeof(T) + Capacity);
  try {
    return ::new (Raw)
        T(Owner, TBlockPlace{static_cast<char*>(Raw) + sizeof(T), Capacity, ZeroFill});
  } catch (...) {
    ::operator delete(Raw);
    throw;
  }
}

template <class T>
T* TBuffer::MakeCarved(TBlockSlabs& Slabs, TBufferedFile* Owner, std::size_t Capacity,
                       bool ZeroFill) {
  void* Raw = Slabs.Carve(sizeof(TCarved<T>) + Capacity);
  if (Raw == nullptr) return Make<T>(Owner, Capacity, ZeroFill);
  try {
    return ::new (Raw) TCarved<T>(
        Owner, TBlockPlace{static_cast<char*>(Raw) + sizeof(TCarved<T>), Capacity, ZeroFill});
  } catch (...) {
    TBlockSlabs::Release(Raw, 0);
    throw;
  }
}

}  // namespace vorlex
