// The engine's compression of remote frames, BLOBs, backups and file copies:
// the application's compress callbacks when they are set on the engine
// object, otherwise zlib streams (RFC 1950 with deflate). Output buffers come
// from the engine's allocator and are freed by the caller with DeAllocMem.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vorlex {

// One complete zlib stream of the whole source at Level (0 to 9) in a new
// buffer cut to the produced size. Any failure raises VORLEX_COMPRESS.
void Compress(const void* Source, int SourceSize, std::uint8_t Level, void*& Dest, int& DestSize);

// Inflates one complete stream into a new buffer cut to the produced size.
// MaxDestSize is the largest output the caller expects (a BLOB block, a frame,
// a backup piece): a stream that would give more is refused instead of
// exhausting memory. Any failure (a damaged or truncated stream, an output
// beyond MaxDestSize, a callback's exception) raises VORLEX_UNCOMPRESS; no
// partial buffer is left behind. KnownSize, when above 0, is the size the
// caller knows the stream gives: the output buffer starts at it, so a right
// size costs one allocation; a wrong one only costs growing or cutting.
void Decompress(const void* Source, int SourceSize, void*& Dest, int& DestSize, int MaxDestSize,
                int KnownSize = 0);

// A compressor kept by one owner (a connection) for many buffers: its zlib
// state is made on the first call and only reset for each further one, so a
// small buffer costs neither the state's allocation nor its release. Each
// call gives byte for byte the stream Compress gives at the same level, in
// whatever order the levels come. With the application's compress callback
// set, each call goes to the callback instead, as Compress does.
// One thread at a time.
class TCompressor {
 public:
  TCompressor();
  ~TCompressor();
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;

  // One complete stream of the whole source at Level (0 to 9). The bytes
  // stay the compressor's and readable until its next call or Trim. Any
  // failure raises VORLEX_COMPRESS; the compressor stays usable.
  std::span<const std::uint8_t> Compress(const void* Source, int SourceSize, std::uint8_t Level);
  // Gives back an output buffer grown beyond KeepSize bytes (a large
  // buffer's memory is not held between buffers); the zlib state stays.
  void Trim(std::int32_t KeepSize);
  // Gives back the zlib state and the output (an owner that is done); the
  // next call makes them anew.
  void Release();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// The inflating side of TCompressor: one kept zlib state, reset for every
// stream, and an output buffer kept between streams. Each call inflates as
// Decompress does, with the same bound on the output and the same errors;
// with the application's decompress callback set, the callback is used.
// One thread at a time.
class TDecompressor {
 public:
  TDecompressor();
  ~TDecompressor();
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;

  // Inflates one complete stream; MaxDestSize and KnownSize as for
  // Decompress. The bytes stay readable until the next call or Trim. Any
  // failure raises VORLEX_UNCOMPRESS; the decompressor stays usable.
  std::span<const std::uint8_t> Decompress(const void* Source, int SourceSize, int MaxDestSize,
                                           int KnownSize = 0);
  // As TCompressor's.
  void Trim(std::int32_t KeepSize);
  void Release();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace vorlex
