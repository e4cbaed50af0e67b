/*
 * Decodes the fixed byte offsets of an older header into a TDataHeader and supplies values of its
 * own for some of the fields. The encrypted flag is read before the texts, because it decides
 * whether their characters are unscrambled and whether a password is read at all. The caller must
 * pass an image that covers all the offsets used.
 */
#include "engine/cursor/tableheaders/legacy_data_header.h"

#include <algorithm>

#include "engine/foundation/os/os_locale_id.h"
#include "engine/foundation/strings/legacy_scrambler.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace {

// A length-prefixed text of at most Room characters; a damaged length byte
// is cut to Room so that nothing past the field is read.
std::string ReadShortString(const std::uint8_t* Image, int Offset, int Room, bool Scrambled) {
  // A password length byte of 200 is cut to 15, so the characters come from offsets 88 to 102 and
  // stop just before LanguageID at 103.
  const int Length = std::min<int>(Image[Offset], Room);
  std::string Text(reinterpret_cast<const char*>(Image + Offset + 1),
                   static_cast<std::size_t>(Length));
  if (Scrambled && Length > 0)
    V123DecryptBuffer(Text.data(), Length, LegacyHeaderKey1, LegacyHeaderKey2);
  return Text;
}

}  // namespace

TLegacyDataHeader ConvertLegacyDataHeader(const std::uint8_t* Image,
                                          const TMD5Digest& EngineDigest) {
  namespace O = LegacyDataHeaderOffset;
  TLegacyDataHeader Result;
  TDataHeader& Header = Result.Header;
  Header.LastUpdateStamp = GetImageInt32(Image, O::LastUpdateStamp);
  Header.VersionNum = Image[O::VersionNum];
  Header.SignatureDigest = EngineDigest;
  Header.FreeChainHead = GetImageInt32(Image, O::FreeChainHead);
  Header.NextBufferNumber = GetImageInt32(Image, O::NextBufferNumber);
  Header.LastRecordID = GetImageInt32(Image, O::LastRecordID);
  // The older layout has one number for both purposes, so both counters continue from it.
  Header.LastAutoIncID = Header.LastRecordID;
  Header.RecordCount = 0;
  Header.RecordSize = GetImageUInt16(Image, O::RecordSize);
  Header.FieldCount = GetImageUInt16(Image, O::FieldCount);
  Header.BlobFieldCount = GetImageUInt16(Image, O::BlobFieldCount);
  Header.BlobBlockSize = GetImageInt32(Image, O::BlobBlockSize);
  Header.LastBlobSignature = GetImageInt32(Image, O::LastBlobSignature);
  Header.IndexPageSize = 4096;
  Header.LastUpdated = GetImageDouble(Image, O::LastUpdated);
  // Any non-zero byte becomes 1.
  Header.Encrypted = Image[O::Encrypted] != 0 ? 1 : 0;
  const bool Scrambled = Header.Encrypted != 0;
  Header.Description = ReadShortString(Image, O::Description, LegacyDescriptionLength, Scrambled);
  Header.PasswordDigest = {};
  Header.LocaleID = static_cast<std::int32_t>(
      OSLocaleID(GetImageUInt16(Image, O::LanguageID), GetImageUInt16(Image, O::SortID)));
  Header.UserMajorVersion = GetImageUInt16(Image, O::UserMajorVersion);
  Header.UserMinorVersion = GetImageUInt16(Image, O::UserMinorVersion);
  // Without encryption the password field is not read and Password stays empty.
  if (Scrambled) Result.Password = ReadShortString(Image, O::Password, LegacyPasswordLength, true);
  return Result;
}

}  // namespace vorlex
