#include "engine/foundation/crypto/engine_compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/crypto/crypto_callbacks.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

// Thrown inside this file for any zlib failure; turned into the engine error
// by the public functions.
struct ZlibFailure {};

// The output of the one-shot functions: a buffer of the engine's allocator
// that is freed unless released.
class TOutputBuffer {
 public:
  TOutputBuffer() = default;
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;
  ~TOutputBuffer() { DeAllocMem(Data); }

  // At least Size bytes, keeping the bytes held.
  void Grow(std::int32_t NewSize) { ResizeBuffer(NewSize, Data, Size, false); }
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

// The output a kept compressor or decompressor reuses from call to call.
// Not zero-filled: zlib writes every byte that is read back. It grows with
// realloc, so a large stream's buffer grows in place or by moving its pages:
// the bytes inflated so far are not copied at every doubling, and room a
// stream never fills is never touched.
class TKeptBuffer {
 public:
  // At least NewSize bytes, keeping the bytes held.
  void Grow(std::int32_t NewSize) {
    if (NewSize <= Size) return;
    void* Grown = std::realloc(Data.get(), std::size_t(NewSize));
    if (Grown == nullptr) throw std::bad_alloc();
    static_cast<void>(Data.release());
    Data.reset(static_cast<unsigned char*>(Grown));
    Size = NewSize;
  }
  void Trim(std::int32_t KeepSize) {
    if (Size <= KeepSize) return;
    Data.reset();
    Size = 0;
  }
  // Holds a copy of Source (an application callback's output) in place of
  // what it held; the bytes held.
  std::span<const std::uint8_t> Assign(const TEngineBuffer& Source) {
    Grow(Source.Size);
    if (Source.Size > 0) std::memcpy(Data.get(), Source.Data, std::size_t(Source.Size));
    return {Data.get(), std::size_t(Source.Size)};
  }
  unsigned char* Bytes() const { return Data.get(); }
  std::int32_t Capacity() const { return Size; }

 private:
  struct TFree {
    void operator()(unsigned char* Bytes) const { std::free(Bytes); }
  };
  std::unique_ptr<unsigned char, TFree> Data;
  std::int32_t Size = 0;
};

void CheckSource(const void* Source, int SourceSize) {
  if (SourceSize < 0 || (Source == nullptr && SourceSize > 0)) throw ZlibFailure{};
}

// Deflates the whole source through Stream (just made or reset) into
// Output; returns the stream's size. One pass: the output has the room
// deflateBound promises for it.
template <typename TOutput>
std::int32_t DeflateWhole(z_stream& Stream, const void* Source, int SourceSize, TOutput& Output) {
  const uLong Bound = deflateBound(&Stream, uLong(SourceSize));
  if (Bound > uLong(INT32_MAX)) throw ZlibFailure{};
  Output.Grow(std::int32_t(Bound));
  // zlib never writes through next_in; its interface just predates const.
  Stream.next_in = static_cast<Bytef*>(const_cast<void*>(Source));
  Stream.avail_in = uInt(SourceSize);
  Stream.next_out = Output.Bytes();
  Stream.avail_out = uInt(Output.Capacity());
  if (deflate(&Stream, Z_FINISH) != Z_STREAM_END) throw ZlibFailure{};
  return std::int32_t(Stream.total_out);
}

// Inflates one complete stream through Stream (just made or reset) into
// Output; returns the bytes produced. The output starts from the caller's
// known size, else from a guess (or the room a kept buffer has already),
// and doubles up to MaxDestSize: a small stream costs little, a right size
// costs one buffer, and a hostile stream never more than the bound.
template <typename TOutput>
std::int32_t InflateWhole(z_stream& Stream, const void* Source, int SourceSize, TOutput& Output,
                          int MaxDestSize, int KnownSize) {
  if (MaxDestSize < 0) throw ZlibFailure{};
  Stream.next_in = static_cast<Bytef*>(const_cast<void*>(Source));
  Stream.avail_in = uInt(SourceSize);
  const std::int64_t Start = KnownSize > 0
                                 ? std::int64_t(KnownSize)
                                 : std::max<std::int64_t>(4096, std::int64_t(SourceSize) * 4);
  // The bytes of Output this stream may fill; never beyond the bound,
  // whatever a kept buffer holds.
  std::int32_t Room = std::int32_t(
      std::min<std::int64_t>(std::max<std::int64_t>(Start, Output.Capacity()), MaxDestSize));
  Output.Grow(Room);
  std::int32_t Produced = 0;
  for (;;) {
    if (Produced == Room) {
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
      if (Room >= MaxDestSize) throw ZlibFailure{};
      Room = std::int32_t(std::min<std::int64_t>(
          std::max<std::int64_t>(std::int64_t(Room) * 2, 4096), MaxDestSize));
      Output.Grow(Room);
      Output.Bytes()[Produced++] = Probe;
      if (Result == Z_STREAM_END) break;
      if (Result != Z_OK) throw ZlibFailure{};
    }
    Stream.next_out = Output.Bytes() + Produced;
    Stream.avail_out = uInt(Room - Produced);
    const int Result = inflate(&Stream, Z_NO_FLUSH);
    Produced = Room - std::int32_t(Stream.avail_out);
    if (Result == Z_STREAM_END) break;
    if (Result == Z_OK) continue;
    if (Result == Z_BUF_ERROR && Stream.avail_out == 0) continue;
    // A damaged stream, a missing dictionary, or input that ends early.
    throw ZlibFailure{};
  }
  return Produced;
}

// A deflating zlib stream, made on first use and reset for each further
// buffer: a kept compressor's, or one buffer's alone.
class TDeflateStream {
 public:
  TDeflateStream() = default;
  TDeflateStream(const TDeflateStream&) = delete;
  TDeflateStream& operator=(const TDeflateStream&) = delete;
  ~TDeflateStream() { End(); }

  // The stream ready for a new buffer at Level: made on first use, then
  // reset, with the level changed in place when it differs. The reset
  // stream has taken no input, so the change behaves as a fresh stream at
  // that level; a zlib that will not change it so gets a new stream.
  z_stream& Prepare(int NewLevel) {
    if (Ready && deflateReset(&Stream) != Z_OK) End();
    if (Ready && NewLevel != Level) {
      Stream.next_in = nullptr;
      Stream.avail_in = 0;
      Stream.next_out = nullptr;
      Stream.avail_out = 0;
      if (deflateParams(&Stream, NewLevel, Z_DEFAULT_STRATEGY) != Z_OK) End();
      Level = NewLevel;
    }
    if (!Ready) {
      Stream = z_stream{};
      if (deflateInit(&Stream, NewLevel) != Z_OK) throw ZlibFailure{};
      Ready = true;
      Level = NewLevel;
    }
    return Stream;
  }

 private:
  void End() {
    if (Ready) deflateEnd(&Stream);
    Ready = false;
  }

  z_stream Stream{};
  bool Ready = false;
  int Level = 0;
};

// The inflating side of TDeflateStream.
class TInflateStream {
 public:
  TInflateStream() = default;
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;
  ~TInflateStream() { End(); }

  z_stream& Prepare() {
    if (Ready && inflateReset(&Stream) != Z_OK) End();
    if (!Ready) {
      Stream = z_stream{};
      if (inflateInit(&Stream) != Z_OK) throw ZlibFailure{};
      Ready = true;
    }
    return Stream;
  }

 private:
  void End() {
    if (Ready) inflateEnd(&Stream);
    Ready = false;
  }

  z_stream Stream{};
  bool Ready = false;
};

void ZlibCompress(const void* Source, int SourceSize, int Level, void*& Dest, int& DestSize) {
  CheckSource(Source, SourceSize);
  if (Level > 9) throw ZlibFailure{};
  TDeflateStream Deflater;
  TOutputBuffer Output;
  const std::int32_t Size = DeflateWhole(Deflater.Prepare(Level), Source, SourceSize, Output);
  Output.Resize(Size, true);
  Output.Release(Dest, DestSize);
}

void ZlibDecompress(const void* Source, int SourceSize, void*& Dest, int& DestSize, int MaxDestSize,
                    int KnownSize) {
  CheckSource(Source, SourceSize);
  TInflateStream Inflater;
  TOutputBuffer Output;
  const std::int32_t Size =
      InflateWhole(Inflater.Prepare(), Source, SourceSize, Output, MaxDestSize, KnownSize);
  Output.Resize(Size, true);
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

// --- Kept compressors ---------------------------------------------------------

struct TCompressor::TState {
  TDeflateStream Stream;
  TKeptBuffer Output;
};

TCompressor::TCompressor() = default;
TCompressor::~TCompressor() = default;

std::span<const std::uint8_t> TCompressor::Compress(const void* Source, int SourceSize,
                                                    std::uint8_t Level) {
  try {
    if (!FState) FState = std::make_unique<TState>();
    TState& State = *FState;
    if (ProcessCryptoCallbacks().CompressCallback != nullptr) {
      // The application's compressor, through the one-shot path that checks
      // and frees what it returns; the bytes are kept here until the next call.
      TEngineBuffer Packed;
      vorlex::Compress(Source, SourceSize, Level, Packed.Data, Packed.Size);
      return State.Output.Assign(Packed);
    }
    CheckSource(Source, SourceSize);
    if (Level > 9) throw ZlibFailure{};
    const std::int32_t Size =
        DeflateWhole(State.Stream.Prepare(Level), Source, SourceSize, State.Output);
    return {State.Output.Bytes(), std::size_t(Size)};
  } catch (...) {
    RaiseEngineError(VORLEX_COMPRESS);
  }
}

void TCompressor::Trim(std::int32_t KeepSize) {
  if (FState) FState->Output.Trim(KeepSize);
}

void TCompressor::Release() {
  FState.reset();
}

struct TDecompressor::TState {
  TInflateStream Stream;
  TKeptBuffer Output;
};

TDecompressor::TDecompressor() = default;
TDecompressor::~TDecompressor() = default;

std::span<const std::uint8_t> TDecompressor::Decompress(const void* Source, int SourceSize,
                                                        int MaxDestSize, int KnownSize) {
  try {
    if (!FState) FState = std::make_unique<TState>();
    TState& State = *FState;
    if (ProcessCryptoCallbacks().DecompressCallback != nullptr) {
      TEngineBuffer Plain;
      vorlex::Decompress(Source, SourceSize, Plain.Data, Plain.Size, MaxDestSize, KnownSize);
      return State.Output.Assign(Plain);
    }
    CheckSource(Source, SourceSize);
    const std::int32_t Size = InflateWhole(State.Stream.Prepare(), Source, SourceSize, State.Output,
                                           MaxDestSize, KnownSize);
    return {State.Output.Bytes(), std::size_t(Size)};
  } catch (...) {
    RaiseEngineError(VORLEX_UNCOMPRESS);
  }
}

void TDecompressor::Trim(std::int32_t KeepSize) {
  if (FState) FState->Output.Trim(KeepSize);
}

void TDecompressor::Release() {
  FState.reset();
}

}  // namespace vorlex
