/*
 * Converts a data file's header between its 512-byte image and TDataHeader, and bundles both
 * directions with a renewal step into one codec. Reading and writing handle the common table-file
 * part first and then the data-file fields at their fixed offsets, so a field added to one
 * function must be added to the other. Nothing is validated here: values are handed on as stored.
 */
#include "engine/storage/datafile/data_header.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/os/os_clock.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace O = DataHeaderOffset;

TDataHeader ReadDataHeader(const std::uint8_t* Image) {
  TDataHeader H;
  // Assigns through the base reference, so only the common part is filled; the data-file members
  // keep their defaults until the lines below set them.
  static_cast<TTableFileHeader&>(H) = ReadTableFileHeader(Image);
  H.LastRecordID = GetImageInt32(Image, O::LastRecordID);
  H.LastAutoIncID = GetImageInt32(Image, O::LastAutoIncID);
  H.RecordCount = GetImageInt32(Image, O::RecordCount);
  H.RecordSize = GetImageUInt16(Image, O::RecordSize);
  H.FieldCount = GetImageUInt16(Image, O::FieldCount);
  H.BlobFieldCount = GetImageUInt16(Image, O::BlobFieldCount);
  H.BlobBlockSize = GetImageInt32(Image, O::BlobBlockSize);
  H.LastBlobSignature = GetImageInt32(Image, O::LastBlobSignature);
  H.IndexPageSize = GetImageInt32(Image, O::IndexPageSize);
  H.LastUpdated = GetImageDouble(Image, O::LastUpdated);
  H.Description = GetImageText(Image, TableFileHeaderSize, O::Description);
  H.Encrypted = GetImageByte(Image, O::Encrypted);
  std::copy_n(Image + O::PasswordDigest, H.PasswordDigest.size(), H.PasswordDigest.begin());
  H.LocaleID = GetImageInt32(Image, O::LocaleID);
  H.UserMajorVersion = GetImageUInt16(Image, O::UserMajorVersion);
  H.UserMinorVersion = GetImageUInt16(Image, O::UserMinorVersion);
  H.HeaderModified = GetImageByte(Image, O::HeaderModified);
  return H;
}

void WriteDataHeader(const TDataHeader& H, std::uint8_t* Image) {
  // Has to come first: clearing after WriteTableFileHeader would wipe the common part, and without
  // clearing, old bytes of the caller's buffer would stay in the gaps.
  std::memset(Image, 0, TableFileHeaderSize);
  WriteTableFileHeader(H, Image);
  PutImageInt32(Image, O::LastRecordID, H.LastRecordID);
  PutImageInt32(Image, O::LastAutoIncID, H.LastAutoIncID);
  PutImageInt32(Image, O::RecordCount, H.RecordCount);
  PutImageUInt16(Image, O::RecordSize, H.RecordSize);
  PutImageUInt16(Image, O::FieldCount, H.FieldCount);
  PutImageUInt16(Image, O::BlobFieldCount, H.BlobFieldCount);
  PutImageInt32(Image, O::BlobBlockSize, H.BlobBlockSize);
  PutImageInt32(Image, O::LastBlobSignature, H.LastBlobSignature);
  PutImageInt32(Image, O::IndexPageSize, H.IndexPageSize);
  PutImageDouble(Image, O::LastUpdated, H.LastUpdated);
  // The field spans offsets 71 to 171, one byte more than the 100-character limit, and ends just
  // before Encrypted at 172.
  PutImageText(Image, O::Description, DataDescriptionLength, H.Description);
  PutImageByte(Image, O::Encrypted, H.Encrypted);
  std::copy(H.PasswordDigest.begin(), H.PasswordDigest.end(), Image + O::PasswordDigest);
  PutImageInt32(Image, O::LocaleID, H.LocaleID);
  PutImageUInt16(Image, O::UserMajorVersion, H.UserMajorVersion);
  PutImageUInt16(Image, O::UserMinorVersion, H.UserMinorVersion);
  PutImageByte(Image, O::HeaderModified, H.HeaderModified);
}

namespace {

void RenewDataHeader(TDataHeader& Header) {
  RenewTableFileHeader(Header);
  // A day count of 45000.5 is stored as -648593.5; adding the shift gives the day count back.
  Header.LastUpdated = OSLocalDateTime() - LastUpdatedDayShift;
}

}  // namespace

const THeaderCodec<TDataHeader> DataHeaderCodec = TableFileHeaderCodec(
    &ReadDataHeader, &WriteDataHeader, THeaderImageCipher::Plain, &RenewDataHeader);

}  // namespace vorlex
