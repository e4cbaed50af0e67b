// The hand-out of a cached block whose buffer the caller already knows: an
// append walks the same few index pages for every row, and between two rows
// nothing else takes a page of the file. The file's hand-out count and its
// number of cached buffers prove the buffer alive: every hand-out, restore
// of before-images and drop of the cache moves the count, and a shrinking of
// the cache that frees buffers without a hand-out lowers the number of
// buffers, which only a hand-out raises again.
#include "engine/foundation/cache/buffered_file.h"

namespace vorlex {

TBuffer* TBufferedFile::PinBuffer(TBuffer* Buffer, int Number, std::uint64_t HandOutsThen,
                                  std::int32_t CountThen) {
  if (Buffer == nullptr || HandOuts != HandOutsThen || CacheCount() != CountThen ||
      Buffer->Number != Number)
    return nullptr;
  // Within the file's blocks still: the blocks shrink only when the file is
  // emptied, and emptying drops the cache.
  ++HandOuts;
  // The bookkeeping of every hand-out of a cached block, as HandOutCached
  // does it (its body lives in buffered_file.cpp, inlined there alone).
  NoteTouched(Buffer);
  if (KeepingBeforeImages) KeepBeforeImage(Buffer, false);
  MoveToHead(Buffer);
  ++CacheHits;
  Buffer->IncUseCount();
  return Buffer;
}

}  // namespace vorlex
