// The data header of tables written by versions before the current file
// format (versions 0 to 5), and its conversion to the current layout. All
// offsets and both scrambler keys are persistent: they are how those files
// were written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/datafile/data_header.h"

namespace vorlex {

// Offsets inside an older data header (its first 127 bytes are used).
namespace LegacyDataHeaderOffset {
inline constexpr int LastUpdateStamp = 0;
inline constexpr int BlobBlockSize = 4;
inline constexpr int VersionNum = 8;
inline constexpr int FreeChainHead = 9;
inline constexpr int NextBufferNumber = 13;
inline constexpr int LastRecordID = 17;  // also the last autoincrement value
inline constexpr int RecordSize = 21;
inline constexpr int FieldCount = 23;
inline constexpr int BlobFieldCount = 25;
inline constexpr int LastUpdated = 27;
inline constexpr int Description = 35;  // length byte, then up to 50 characters
inline constexpr int Encrypted = 86;
inline constexpr int Password = 87;  // length byte, then up to 15 characters
inline constexpr int LanguageID = 103;
inline constexpr int SortID = 105;
inline constexpr int UserMajorVersion = 107;
inline constexpr int UserMinorVersion = 109;
inline constexpr int LastBlobSignature = 112;
}  // namespace LegacyDataHeaderOffset

inline constexpr int LegacyDescriptionLength = 50;
inline constexpr int LegacyPasswordLength = 15;
// The legacy scrambler's keys for the characters of an encrypted older
// table's description and password (each text scrambled from its first
// character, its length byte plain).
inline constexpr std::uint8_t LegacyHeaderKey1 = 0xA7;
inline constexpr std::uint8_t LegacyHeaderKey2 = 0x3C;

// The table file versions before the current one.
constexpr bool IsLegacyVersion(std::uint8_t Version) {
  return Version <= 5;
}

struct TLegacyDataHeader {
  TDataHeader Header;    // in the current layout
  std::string Password;  // the older table's password in the clear (empty: none)
};

// Converts a 512-byte older header image: the current layout with
// EngineDigest as signature digest, record count 0, index page size 4096
// and no password digest; the version byte stays the older one. An
// encrypted header's description and password are unscrambled.
TLegacyDataHeader ConvertLegacyDataHeader(const std::uint8_t* Image,
                                          const TMD5Digest& EngineDigest);

}  // namespace vorlex
