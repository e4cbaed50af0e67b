/*
 * Converts the header part common to all table files between bytes and memory, advances update
 * stamps and decides whether an opened file is acceptable. CheckOpenedTableFile applies the
 * identity test with the engine's configured digest and raises its result as a table error.
 */
#include "engine/storage/datafile/table_file_header.h"

#include <algorithm>
#include <limits>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

// Numbers are taken as stored, with no range check; BlocksInUse copes with a next block number of
// 0 or below.
TTableFileHeader ReadTableFileHeader(const std::uint8_t* Image) {
  TTableFileHeader Header;
  Header.LastUpdateStamp = GetImageInt32(Image, TableFileStampOffset);
  Header.VersionNum = GetImageByte(Image, TableFileVersionOffset);
  std::copy_n(Image + TableFileSignatureOffset, Header.SignatureDigest.size(),
              Header.SignatureDigest.begin());
  Header.FreeChainHead = GetImageInt32(Image, TableFileFreeChainOffset);
  Header.NextBufferNumber = GetImageInt32(Image, TableFileNextBufferOffset);
  return Header;
}

void WriteTableFileHeader(const TTableFileHeader& Header, std::uint8_t* Image) {
  PutImageInt32(Image, TableFileStampOffset, Header.LastUpdateStamp);
  // Bytes 4 to 7 are reserved, and ReadTableFileHeader does not read them.
  PutImageUInt32(Image, 4, 0);
  PutImageByte(Image, TableFileVersionOffset, Header.VersionNum);
  std::copy(Header.SignatureDigest.begin(), Header.SignatureDigest.end(),
            Image + TableFileSignatureOffset);
  PutImageInt32(Image, TableFileFreeChainOffset, Header.FreeChainHead);
  PutImageInt32(Image, TableFileNextBufferOffset, Header.NextBufferNumber);
}

std::int32_t NextUpdateStamp(std::int32_t Stamp) {
  // The maximum is caught before adding, since a signed overflow would be undefined. So 7 gives 8,
  // while -5 and 2147483647 both give 1.
  if (Stamp < 0 || Stamp == std::numeric_limits<std::int32_t>::max()) return 1;
  return Stamp + 1;
}

std::uint16_t CheckTableFileIdentity(std::uint8_t VersionNum, const TMD5Digest& SignatureDigest,
                                     const TMD5Digest& EngineDigest) {
  // The version decides before any digest is compared: 5 is reported as an old version, 7 as a bad
  // signature.
  if (VersionNum != TableFileVersion)
    return VersionNum <= 5 ? VORLEX_OLDVERSION : VORLEX_BADSIGNATURE;
  if (MD5DigestCompare(SignatureDigest, EngineDigest)) return VORLEX_NONE;
  // The default signature is hashed only when the engine's own digest did not match.
  if (MD5DigestCompare(SignatureDigest, MD5String(TableFileDefaultSignature))) return VORLEX_NONE;
  return VORLEX_BADSIGNATURE;
}

void CheckOpenedTableFile(const TBufferedFile& File, std::uint8_t VersionNum,
                          const TMD5Digest& SignatureDigest) {
  const std::uint16_t Identity = CheckTableFileIdentity(
      VersionNum, SignatureDigest, DataEngine().FileSettings().SignatureDigest);
  if (Identity != VORLEX_NONE) File.RaiseTableError(Identity);
}

}  // namespace vorlex
