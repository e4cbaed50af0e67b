// The backup file: the header that names a backup's tables and the fields of
// its table sections, read and written field by field in little-endian order.
//
// Header: 16-byte engine signature digest, 64-bit version (fixed point with
// four decimals, always 4.25), 64-bit float date-time, description (a length
// byte and its characters), signed 32-bit table count, that many table names.
// Each table section then holds, per file of the table (data, index and, with
// BLOB fields, BLOBs): the file's name, for the data file the BLOB field
// count (signed 32 bits), the file's size (signed 64 bits) and the file's
// contents as a compressed copy stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TEngineFile;

// 4.25 as the stored fixed-point value.
inline constexpr std::int64_t BackupFormatVersion = 42500;
// The signature whose digest every engine accepts besides its own.
inline constexpr char BackupCommonSignature[] = "LXPYAD_QZS";
// Longest text of a length-byte string.
inline constexpr std::size_t MaxBackupStringLength = 255;

struct TBackupHeader {
  TMD5Digest SignatureDigest{};
  double DateTime = 0.0;
  std::string Description;
  std::vector<std::string> TableNames;
};

// Whether a backup carrying Digest can be read by an engine whose own
// signature digest is EngineDigest.
bool AcceptedBackupDigest(const TMD5Digest& Digest, const TMD5Digest& EngineDigest);

// Field writers; a string longer than 255 characters is cut.
void WriteBackupString(TEngineFile& File, const std::string& Text);
void WriteBackupInt32(TEngineFile& File, std::int32_t Value);
void WriteBackupInt64(TEngineFile& File, std::int64_t Value);

// Field readers; a file that ends early raises the read error.
std::string ReadBackupString(TEngineFile& File);
std::int32_t ReadBackupInt32(TEngineFile& File);
std::int64_t ReadBackupInt64(TEngineFile& File);

void WriteBackupHeader(TEngineFile& File, const TBackupHeader& Header);
// Reads the header from the file's start. A digest that neither this engine
// nor the common signature gives raises 12036 naming the file.
void ReadBackupHeader(TEngineFile& File, const TMD5Digest& EngineDigest, TBackupHeader& Header);

}  // namespace vorlex
