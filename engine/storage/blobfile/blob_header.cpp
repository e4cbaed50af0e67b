/*
 * Converts the BLOB file header and the block headers between their stored images and the structs
 * used in memory. Each field goes to its fixed offset on its own, so struct padding never reaches
 * the file. BlobHeaderCodec hands the file header's pair of functions to the buffered file.
 */
#include "engine/storage/blobfile/blob_header.h"

#include <cstring>

#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace O = BlockHeaderOffset;

TBlobHeader ReadBlobHeader(const std::uint8_t* Image) {
  TBlobHeader H;
  static_cast<TTableFileHeader&>(H) = ReadTableFileHeader(Image);
  H.HeaderModified = GetImageByte(Image, BlobHeaderModifiedOffset);
  return H;
}

void WriteBlobHeader(const TBlobHeader& H, std::uint8_t* Image) {
  // Clears the image first, because the calls below fill only the known fields and old bytes would
  // otherwise stay in the reserved ones.
  std::memset(Image, 0, TableFileHeaderSize);
  WriteTableFileHeader(H, Image);
  PutImageByte(Image, BlobHeaderModifiedOffset, H.HeaderModified);
}

TBlockHeader ReadBlockHeader(const std::uint8_t* Image) {
  TBlockHeader H;
  H.PrevNumber = GetImageInt32(Image, O::PrevNumber);
  H.NextNumber = GetImageInt32(Image, O::NextNumber);
  H.Length = GetImageUInt16(Image, O::Length);
  H.BlobSignature = GetImageInt32(Image, O::BlobSignature);
  H.TotalLength = GetImageInt32(Image, O::TotalLength);
  return H;
}

// Fills bytes 0 to 17 only; the block's data follows from byte 18.
void WriteBlockHeader(const TBlockHeader& H, std::uint8_t* Image) {
  PutImageInt32(Image, O::PrevNumber, H.PrevNumber);
  PutImageInt32(Image, O::NextNumber, H.NextNumber);
  PutImageUInt16(Image, O::Length, H.Length);
  PutImageInt32(Image, O::BlobSignature, H.BlobSignature);
  PutImageInt32(Image, O::TotalLength, H.TotalLength);
}

const THeaderCodec<TBlobHeader> BlobHeaderCodec =
    TableFileHeaderCodec(&ReadBlobHeader, &WriteBlobHeader, THeaderImageCipher::Enciphered);

}  // namespace vorlex
