// The part that the data, index and BLOB files share: every table file starts
// with a 512-byte header whose first 33 bytes are the same in all three (update
// stamp, reserved bytes, format version, engine signature digest, head of the
// free chain, next block number). Also the version and signature test that
// every table file applies when it is opened, and the rule by which update
// stamps move.
#pragma once

#include <cstdint>

#include "engine/foundation/cache/cache_table.h"
#include "engine/foundation/cache/header_codec.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/storage/datafile/table_file_io.h"

namespace vorlex {

class TBufferedFile;

// Bytes of the header of every table file.
inline constexpr int TableFileHeaderSize = TableHeaderImageSize;
// Bytes of the part common to the three headers.
inline constexpr int TableFileCommonHeaderSize = 33;
// The only file format version this engine reads and writes.
inline constexpr std::uint8_t TableFileVersion = 6;
// The text whose digest every file also accepts besides the engine's own
// signature digest.
inline constexpr const char* TableFileDefaultSignature = "LXPYAD_QZS";

// Offsets inside the common header.
inline constexpr int TableFileStampOffset = 0;
inline constexpr int TableFileVersionOffset = 8;
inline constexpr int TableFileSignatureOffset = 9;
inline constexpr int TableFileFreeChainOffset = 25;
inline constexpr int TableFileNextBufferOffset = 29;

struct TTableFileHeader {
  std::int32_t LastUpdateStamp = 0;   // change counter watched by other openers
  std::uint8_t VersionNum = 0;        // file format version, 6
  TMD5Digest SignatureDigest{};       // digest of the engine signature
  std::int32_t FreeChainHead = 0;     // first free slot, page or block; 0 when none
  std::int32_t NextBufferNumber = 0;  // blocks in the file + 1
};

// Reads the common part from the first 33 bytes of a header image.
TTableFileHeader ReadTableFileHeader(const std::uint8_t* Image);
// Writes the common part into the first 33 bytes of a header image; bytes 4 to
// 7 are written as zero.
void WriteTableFileHeader(const TTableFileHeader& Header, std::uint8_t* Image);

// Blocks in use by a header's next block number (blocks in the file + 1). A
// damaged number of 0 or below counts as no blocks, so that a block count is
// never negative and never overflows.
constexpr std::int32_t BlocksInUse(std::int32_t NextBufferNumber) {
  return NextBufferNumber > 0 ? NextBufferNumber - 1 : 0;
}

// The stamp that follows Stamp. Stamps only move forward, so another opener
// that remembers an older value never sees that value come back soon: the
// value rises by one up to 2147483647 and then starts again at 1; a negative
// stored value (never written by this engine) is followed by 1. Zero is only
// the stamp of a header that was never written.
std::int32_t NextUpdateStamp(std::int32_t Stamp);

// What a write renews in the header of an index or BLOB file: the stamp.
template <class THeader>
void RenewTableFileHeader(THeader& Header) {
  Header.LastUpdateStamp = NextUpdateStamp(Header.LastUpdateStamp);
}

// A new table file's header: all zero but this engine's format version and
// signature digest, with no blocks yet (the next block is 1), and marked to
// be written.
template <class THeader>
void StartTableFileHeader(THeader& Header, const TMD5Digest& EngineDigest) {
  Header = THeader{};
  Header.VersionNum = TableFileVersion;
  Header.SignatureDigest = EngineDigest;
  Header.NextBufferNumber = 1;
  Header.HeaderModified = 1;
}

// What every write to a table file does to its header: the update stamp
// moves on, the header is marked to be written, and the owning table learns
// that one of its files was written.
template <class THeader>
void StampTableFileHeader(THeader& Header, TCacheTable& Table) {
  RenewTableFileHeader(Header);
  Header.HeaderModified = 1;
  Table.MarkWritten();
}

// The codec of a table file's header over the table-file reads and writes
// (ReadTableFileBytes, WriteTableFileHeader).
template <class THeader>
constexpr THeaderCodec<THeader> TableFileHeaderCodec(
    THeader (*Decode)(const std::uint8_t* Image),
    void (*Encode)(const THeader& Header, std::uint8_t* Image), THeaderImageCipher Cipher,
    void (*Renew)(THeader& Header) = &RenewTableFileHeader<THeader>) {
  return {Decode, Encode, Renew, Cipher, &ReadTableFileBytes, &WriteTableFileHeader};
}

// The error code a table file with this version byte and signature digest is
// refused with, or 0 when it is acceptable: a version other than 6 gives
// 12035 when the engine knows it as an older one (version codes 0 to 5),
// else 12036; a digest that is neither EngineDigest nor the digest of the
// default signature gives 12036.
std::uint16_t CheckTableFileIdentity(std::uint8_t VersionNum, const TMD5Digest& SignatureDigest,
                                     const TMD5Digest& EngineDigest);

// The test each table file applies to the header it has just read when it
// opens: a version or signature digest that CheckTableFileIdentity refuses
// against the engine's signature digest is raised as File's table error.
void CheckOpenedTableFile(const TBufferedFile& File, std::uint8_t VersionNum,
                          const TMD5Digest& SignatureDigest);

}  // namespace vorlex
