#include "engine/storage/blobfile/blob_buffer.h"

#include <cstring>
#include <limits>

#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

// Takes an engine-allocated buffer into Value and frees it.
void TakeEngineBuffer(void*& Buffer, int Size, std::vector<char>& Value) {
  try {
    Value.assign(static_cast<const char*>(Buffer), static_cast<const char*>(Buffer) + Size);
  } catch (...) {
    DeAllocMem(Buffer);
    throw;
  }
  DeAllocMem(Buffer);
}

}  // namespace

TBlobBuffer::TBlobBuffer(TDataCursor* OwnerCursor) : Cursor(OwnerCursor) {}

void TBlobBuffer::SetSize(std::int32_t N) {
  if (N < 0) N = 0;
  if (N == GetLength()) return;
  Modified = true;
  Value.resize(static_cast<std::size_t>(N), '\0');
  if (Value.capacity() > Value.size() * 2) Value.shrink_to_fit();
}

void TBlobBuffer::Compress() {
  if (FieldDefinition.Compression == 0 || Value.empty()) return;
  void* Packed = nullptr;
  int PackedSize = 0;
  vorlex::Compress(Value.data(), GetLength(), FieldDefinition.Compression, Packed, PackedSize);
  TakeEngineBuffer(Packed, PackedSize, Value);
}

void TBlobBuffer::Decompress() {
  if (FieldDefinition.Compression == 0 || Value.empty()) return;
  void* Plain = nullptr;
  int PlainSize = 0;
  // A value's length is a 32-bit count, so that is the most a stream may give.
  vorlex::Decompress(Value.data(), GetLength(), Plain, PlainSize,
                     std::numeric_limits<std::int32_t>::max());
  TakeEngineBuffer(Plain, PlainSize, Value);
}

}  // namespace vorlex
