/*
 * Keeps a file's bytes in fixed-size heap chunks, while the base class keeps the handles, their
 * positions and the logical size. A transfer runs under FileSection: the base method settles the
 * byte count and advances the position, then the bytes ending at the new position are copied to or
 * from the chunks. Storage must cover a range before it is copied, because the chunk walk indexes
 * Chunks without a bounds check.
 */
#include "engine/foundation/files/memory_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorlex {

TMemoryFile::TMemoryFile(TDataEngine* AEngine) : TBaseFile(AEngine) {}

TMemoryFile::~TMemoryFile() = default;

std::int32_t TMemoryFile::CreateNew() {
  TCriticalSectionGuard guard(FileSection);
  ResizeFileBuffer(0);
  return TBaseFile::CreateNew();
}

void TMemoryFile::ResizeFileBuffer(std::int64_t Size) {
  if (Size <= 0) {
    Chunks.clear();
    AllocatedSize = 0;
    return;
  }
  // Rounds up to whole chunks: a Size of 65,529 gives 131,056 / 65,528 = 2 chunks, so the target
  // is 131,056.
  const std::int64_t target = (Size + ChunkSize - 1) / ChunkSize * ChunkSize;
  while (AllocatedSize < target) {
    Chunks.emplace_back(new char[ChunkSize]());  // value-initialised: zero-filled
    // Counted chunk by chunk, so that an allocation failing midway leaves AllocatedSize equal to
    // the chunks held.
    AllocatedSize += ChunkSize;
  }
}

template <typename TPart>
void TMemoryFile::ForEachChunkPart(std::int64_t Position, std::int64_t Count, TPart&& Part) const {
  // Splits the range at chunk borders: Position 65,520 with Count 20 gives 8 bytes at the end of
  // chunk 0, then 12 at the start of chunk 1.
  while (Count > 0) {
    const auto chunk = static_cast<std::size_t>(Position / ChunkSize);
    const auto offset = Position % ChunkSize;
    const auto part = std::min<std::int64_t>(Count, ChunkSize - offset);
    Part(Chunks[chunk].get() + offset, static_cast<std::size_t>(part));
    Position += part;
    Count -= part;
  }
}

void TMemoryFile::CopyOut(std::int64_t Position, char* Buffer, std::int32_t Count) const {
  ForEachChunkPart(Position, Count, [&Buffer](const char* Bytes, std::size_t Part) {
    std::memcpy(Buffer, Bytes, Part);
    Buffer += Part;
  });
}

void TMemoryFile::CopyIn(std::int64_t Position, const char* Buffer, std::int32_t Count) {
  ForEachChunkPart(Position, Count, [&Buffer](char* Bytes, std::size_t Part) {
    std::memcpy(Bytes, Buffer, Part);
    Buffer += Part;
  });
}

void TMemoryFile::ZeroRange(std::int64_t From, std::int64_t To) {
  To = std::min(To, AllocatedSize);
  if (From >= To) return;
  ForEachChunkPart(From, To - From,
                   [](char* Bytes, std::size_t Part) { std::memset(Bytes, 0, Part); });
}

std::int32_t TMemoryFile::Read(std::int32_t Handle, void* Buffer, std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  std::int32_t done = TBaseFile::Read(Handle, Buffer, Count);
  if (done <= 0) return 0;
  // The base read has already moved the position past the bytes, so they start at end - done.
  const std::int64_t end = Handles[static_cast<std::size_t>(GetHandlePos(Handle))].Position;
  CopyOut(end - done, static_cast<char*>(Buffer), done);
  return done;
}

std::int32_t TMemoryFile::Write(std::int32_t Handle, const void* Buffer, std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  const int index = GetHandlePos(Handle);
  if (index < 0 || Count < 0) return 0;
  const std::int64_t position = Handles[static_cast<std::size_t>(index)].Position;
  // Subtracting from MaxSize avoids the overflow that position + Count could cause for a huge
  // position; with Count 100 the last position accepted is 2,147,483,547.
  if (position < 0 || position > MaxSize - Count) return 0;
  const std::int64_t oldSize = FileSize;
  if (Count == 0) {
    // A truncation may also move the end outwards; the storage must cover it
    // before the size says so.
    try {
      if (position > AllocatedSize) ResizeFileBuffer(position);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    TBaseFile::Write(Handle, Buffer, 0);
    // The chunks past a lowered end are kept, but must read as zeros should
    // the file grow over them again, as a disk file's would.
    if (FileSize < oldSize) ZeroRange(FileSize, oldSize);
    if (FileSize == 0) ResizeFileBuffer(0);
    return 0;
  }
  // Storage first, so that running out of memory leaves the file unchanged
  // and the caller sees a short write.
  try {
    if (position + Count > AllocatedSize) ResizeFileBuffer(position + Count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::int32_t done = TBaseFile::Write(Handle, Buffer, Count);
  const std::int64_t end = Handles[static_cast<std::size_t>(index)].Position;
  CopyIn(end - done, static_cast<const char*>(Buffer), done);
  return done;
}

}  // namespace vorlex
