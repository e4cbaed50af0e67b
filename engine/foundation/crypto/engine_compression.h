// The engine's compression of remote frames, BLOBs, backups and file copies:
// the application's compress callbacks when they are set on the engine
// object, otherwise zlib streams (RFC 1950 with deflate). Output buffers come
// from the engine's allocator and are freed by the caller with DeAllocMem.
#pragma once

#include <cstdint>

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

}  // namespace vorlex
