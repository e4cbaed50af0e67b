#include "engine/foundation/crypto/engine_compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/foundation/crypto/crypto_callbacks.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

// Thrown inside this file for any zlib failure; turned into the engine error
// by the public functions.
struct ZlibFailure {};

// A buffer of the engine's allocator that is freed unless released.
class TOutputBuffer {
 public:
  TOutputBuffer() = default;
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;
  ~TOutputBuffer() { DeAllocMem(Data); }

  void Resize(std::int32_t NewSize, bool Shrink) { ResizeBuffer(NewSize, Data, Size, Shrink); }
  unsigned char* Bytes() const { return static_cast<unsigned char*>(Data); }
  std::int32_t Capacity() const { return Size; }

  void Release(void*& Dest, int& DestSize) {
    Dest = Data;
    DestSize = Size;
    Data = nullptr;
    Size = 0;
  }

 private:
  void* Data = nullptr;
  std::int32_t Size = 0;
};

class TDeflater {
 public:
  explicit TDeflater(int Level) {
    if (deflateInit(&Stream, Level) != Z_OK) throw ZlibFailure{};
  }
  ~TDeflater() { deflateEnd(&Stream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  z_stream Stream{};
};

class TInflater {
 public:
  TInflater() {
    if (inflateInit(&Stream) != Z_OK) throw ZlibFailure{};
  }
  ~TInflater() { inflateEnd(&Stream); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream Stream{};
};

void ZlibCompress(const void* Source, int SourceSize, int Level, void*& Dest, int& DestSize) {
  if (SourceSize < 0 || (Source == nullptr && SourceSize > 0) || Level > 9) throw ZlibFailure{};
  TDeflater Deflater(Level);
  z_stream& Stream = Deflater.Stream;
  const uLong Bound = deflateBound(&Stream, uLong(SourceSize));
  if (Bound > uLong(INT32_MAX)) throw ZlibFailure{};
  TOutputBuffer Output;
  Output.Resize(std::int32_t(Bound), false);
  // zlib never writes through next_in; its interface just predates const.
  Stream.next_in = static_cast<Bytef*>(const_cast<void*>(Source));
  Stream.avail_in = uInt(SourceSize);
  Stream.next_out = Output.Bytes();
  Stream.avail_out = uInt(Output.Capacity());
  if (deflate(&Stream, Z_FINISH) != Z_STREAM_END) throw ZlibFailure{};
  Output.Resize(std::int32_t(Stream.total_out), true);
  Output.Release(Dest, DestSize);
}

void ZlibDecompress(const void* Source, int SourceSize, void*& Dest, int& DestSize, int MaxDestSize,
                    int KnownSize) {
  if (SourceSize < 0 || (Source == nullptr && SourceSize > 0) || MaxDestSize < 0) {
    throw ZlibFailure{};
  }
  TInflater Inflater;
  z_stream& Stream = Inflater.Stream;
  Stream.next_in = static_cast<Bytef*>(const_cast<void*>(Source));
  Stream.avail_in = uInt(SourceSize);

  // Start from the caller's known size, else from a guess, and double up to
  // the caller's bound: a small stream costs little, a right size costs one
  // buffer, and a hostile stream never more than the bound.
  const std::int64_t Start = KnownSize > 0
                                 ? std::int64_t(KnownSize)
                                 : std::max<std::int64_t>(4096, std::int64_t(SourceSize) * 4);
  TOutputBuffer Output;
  Output.Resize(std::int32_t(std::min<std::int64_t>(Start, MaxDestSize)), false);
  std::int32_t Produced = 0;
  for (;;) {
    if (Produced == Output.Capacity()) {
      // Full: the stream may end here without another byte (its trailer
      // needs no room); otherwise the byte it gives goes into a larger buffer.
      unsigned char Probe;
      Stream.next_out = &Probe;
      Stream.avail_out = 1;
      const int Result = inflate(&Stream, Z_NO_FLUSH);
      if (Stream.avail_out == 1) {
        if (Result == Z_STREAM_END) break;
        if (Result == Z_OK) continue;  // input consumed without output yet
        throw ZlibFailure{};
      }
      if (Output.Capacity() >= MaxDestSize) throw ZlibFailure{};
      Output.Resize(
          std::int32_t(std::min<std::int64_t>(
              std::max<std::int64_t>(std::int64_t(Output.Capacity()) * 2, 4096), MaxDestSize)),
          false);
      Output.Bytes()[Produced++] = Probe;
      if (Result == Z_STREAM_END) break;
      if (Result != Z_OK) throw ZlibFailure{};
    }
    Stream.next_out = Output.Bytes() + Produced;
    Stream.avail_out = uInt(Output.Capacity() - Produced);
    const int Result = inflate(&Stream, Z_NO_FLUSH);
    Produced = Output.Capacity() - std::int32_t(Stream.avail_out);
    if (Result == Z_STREAM_END) break;
    if (Result == Z_OK) continue;
    if (Result == Z_BUF_ERROR && Stream.avail_out == 0) continue;
    // A damaged stream, a missing dictionary, or input that ends early.
    throw ZlibFailure{};
  }
  Output.Resize(Produced, true);
  Output.Release(Dest, DestSize);
}

}  // namespace

void Compress(const void* Source, int SourceSize, std::uint8_t Level, void*& Dest, int& DestSize) {
  const TCryptoCallbacks& Callbacks = ProcessCryptoCallbacks();
  Dest = nullptr;
  DestSize = 0;
  try {
    if (Callbacks.CompressCallback != nullptr) {
      Callbacks.CompressCallback(Callbacks.CompressOwner, Source, SourceSize, Level, Dest,
                                 DestSize);
      if (DestSize < 0 || (Dest == nullptr && DestSize > 0)) throw ZlibFailure{};
    } else {
      ZlibCompress(Source, SourceSize, Level, Dest, DestSize);
    }
  } catch (...) {
    DeAllocMem(Dest);
    DestSize = 0;
    RaiseEngineError(VORLEX_COMPRESS);
  }
}

void Decompress(const void* Source, int SourceSize, void*& Dest, int& DestSize, int MaxDestSize,
                int KnownSize) {
  const TCryptoCallbacks& Callbacks = ProcessCryptoCallbacks();
  Dest = nullptr;
  DestSize = 0;
  try {
    if (Callbacks.DecompressCallback != nullptr) {
      Callbacks.DecompressCallback(Callbacks.DecompressOwner, Source, SourceSize, Dest, DestSize);
      if (DestSize < 0 || DestSize > MaxDestSize || (Dest == nullptr && DestSize > 0)) {
        throw ZlibFailure{};
      }
    } else {
      ZlibDecompress(Source, SourceSize, Dest, DestSize, MaxDestSize, KnownSize);
    }
  } catch (...) {
    DeAllocMem(Dest);
    DestSize = 0;
    RaiseEngineError(VORLEX_UNCOMPRESS);
  }
}

}  // namespace vorlex
