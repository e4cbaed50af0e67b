// The compressed copy stream: the form in which backups and file copies carry
// a file's contents. Layout (level above 0):
//   16 bytes  MD5 digest of "VORLEX_COMP"
//    1 byte   compression level 1-9
//   chunks    32-bit little-endian length n > 0, then n bytes: one complete
//             zlib stream of the next CopyChunkSize source bytes (the last
//             chunk may cover fewer)
// Level 0 is the source's bytes unchanged, without digest or level byte; a
// reader that does not find the digest reads the stream as level 0. There is
// no end marker: a standalone copy ends with its file, an embedded stream
// after the expected number of source bytes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TBaseFile;

// Progress of a copy: the name of the file being written and 0, the steps in
// between and 100. The result is not used.
using pCopyFileCallback = bool (*)(std::intptr_t Owner, const std::string& FileName,
                                   std::uint16_t Percent);

// Source bytes per chunk, and the largest chunk length a reader accepts.
inline constexpr int CopyChunkSize = 65528;
inline constexpr int CopyChunkLimit = 2 * CopyChunkSize;
inline constexpr char CopyStreamSignature[] = "VORLEX_COMP";
inline constexpr int CopyStreamHeaderSize = 17;

// The digest that opens a compressed stream.
const TMD5Digest& CopyStreamDigest();

// Writes the whole Source as a stream at Level, at Dest's current position.
// Raises 15001 when compressing fails and 9218 when Dest takes fewer bytes
// than given.
int CopyToHandle(TBaseFile* Source, int SourceHandle, TBaseFile* Dest, int DestHandle,
                 std::uint8_t Level, std::intptr_t Owner, pCopyFileCallback Callback,
                 std::uint16_t Steps);

// Decodes the stream at Source's current position into Dest from position 0
// until Size bytes are written. Raises 15002 for a damaged chunk and 9217
// when the stream ends before Size bytes came.
int CopyFromHandle(TBaseFile* Dest, int DestHandle, TBaseFile* Source, int SourceHandle,
                   std::int64_t Size, std::intptr_t Owner, pCopyFileCallback Callback,
                   std::uint16_t Steps);

// Reads past a stream at Source's current position that decodes to Size bytes.
int SkipFromHandle(TBaseFile* Source, int SourceHandle, std::int64_t Size);

// Decodes a standalone stream (a whole file from position 0) into Dest from
// position 0; the stream ends with Source.
void DecodeFileStream(TBaseFile* Dest, int DestHandle, TBaseFile* Source, int SourceHandle,
                      std::intptr_t Owner, pCopyFileCallback Callback, std::uint16_t Steps);

}  // namespace vorlex
