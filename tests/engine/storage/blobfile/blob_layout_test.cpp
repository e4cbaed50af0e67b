// Golden bytes of the BLOB file header and the block header, built by hand
// from the format tables (little-endian), and the data area rules of a block.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/storage/blobfile/blob_header.h"

namespace vorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses at(), so a table entry past the end of the image throws instead of writing outside it.
void Put(Bytes& Image, std::size_t Offset, std::initializer_list<std::uint8_t> Values) {
  for (std::uint8_t V : Values) Image.at(Offset++) = V;
}

TEST(BlobLayout, HeaderGoldenBytes) {
  TBlobHeader H;
  H.LastUpdateStamp = 0x01020304;
  H.VersionNum = 6;
  H.SignatureDigest = MD5String("LXPYAD_QZS");
  H.FreeChainHead = 9;
  H.NextBufferNumber = 0x10000;
  H.HeaderModified = 1;
  // Filled with a value other than 0, so the comparison also proves that WriteBlobHeader clears
  // the unused rest of the 512 bytes.
  Bytes Image(512, 0xEE);
  WriteBlobHeader(H, Image.data());

  Bytes Golden(512, 0);
  Put(Golden, 0, {0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 6});
  Put(Golden, 9,
      {0xB0, 0x28, 0x09, 0x7F, 0xD4, 0xF4, 0x61, 0xB5, 0xA6, 0x57, 0x89, 0x12, 0x1D, 0x04, 0xA7,
       0x41});
  // Free chain head 9 at byte 25, next block number 0x10000 at byte 29 (its 1 lands in byte 31),
  // modified flag at byte 33.
  Put(Golden, 25, {9, 0, 0, 0, 0, 0, 1, 0, 1});
  EXPECT_EQ(Image, Golden);

  // Reads the handmade bytes, not Image, so matching mistakes in writer and reader cannot cancel
  // out.
  const TBlobHeader Back = ReadBlobHeader(Golden.data());
  EXPECT_EQ(Back.LastUpdateStamp, 0x01020304);
  EXPECT_EQ(Back.FreeChainHead, 9);
  EXPECT_EQ(Back.NextBufferNumber, 0x10000);
  EXPECT_EQ(Back.HeaderModified, 1);
  EXPECT_EQ(Back.SignatureDigest, MD5String("LXPYAD_QZS"));
}

TEST(BlobLayout, BlockHeaderGoldenBytes) {
  TBlockHeader H;
  H.PrevNumber = 3;
  H.NextNumber = -1;
  H.Length = 494;
  H.BlobSignature = 0x7FFFFFFF;
  H.TotalLength = 989;
  Bytes Image(18, 0);
  WriteBlockHeader(H, Image.data());
  // The widths are 4, 4, 2, 4 and 4 bytes, 18 in all. Length 494 is 0x01EE and gives EE 01; total
  // length 989 is 0x03DD and gives DD 03.
  const Bytes Golden = {3,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xEE,
                        0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0xDD, 0x03, 0,    0};
  EXPECT_EQ(Image, Golden);
  const TBlockHeader Back = ReadBlockHeader(Golden.data());
  EXPECT_EQ(Back.PrevNumber, 3);
  EXPECT_EQ(Back.NextNumber, -1);
  EXPECT_EQ(Back.Length, 494);
  EXPECT_EQ(Back.BlobSignature, 0x7FFFFFFF);
  EXPECT_EQ(Back.TotalLength, 989);
  // Numbering starts at 1, so two blocks precede block 3, which begins at byte 1536.
  EXPECT_EQ(BlobBlockOffset(512, 3), 512 + 2 * 512);
}

}  // namespace
}  // namespace vorlex
