// The stored forms against bytes built by hand from the format tables: the
// index header, an index definition and a page in each key compression mode
// (leaves of a unique and a non-unique index, branches with and without key
// counts), and the same bytes read back.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/indexfile/page.h"
#include "tests/engine/storage/indexfile/index_file_fixture.h"

namespace vorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TPageWorkbench;

// Fills index headers, definitions and pages in memory, stores them and compares the whole result
// with expected bytes. Where bytes are read back, they are the hand-made ones and not those just
// written, so the two directions are checked apart. Page tests use a workbench whose slot 1 must
// get its key settings before a page is made for it. A page is a 13-byte header followed by its
// entries or its data buffer. Numbers are stored low byte first, and a patch outside an image
// throws.
void Put(Bytes& Image, std::size_t Offset, std::initializer_list<std::uint8_t> Values) {
  for (std::uint8_t V : Values) Image.at(Offset++) = V;
}

TEST(IndexLayoutTest, HeaderBytes) {
  TIndexHeader H;
  // Four different bytes, so a wrong byte order shows: they are stored as 04 03 02 01.
  H.LastUpdateStamp = 0x01020304;
  H.VersionNum = 6;
  for (int i = 0; i < 16; ++i)
    H.SignatureDigest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
  H.FreeChainHead = 3;
  H.NextBufferNumber = 0x0109;
  H.SecondaryIndexCount = 2;
  H.RootPages[0] = 1;
  H.RootPages[2] = -2;
  H.RootPages[31] = 0x7F;
  H.DataRootPages[31] = 4;
  H.HeaderModified = 1;

  Bytes Golden(512, 0);
  Put(Golden, 0, {0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 6});
  for (int i = 0; i < 16; ++i)
    Golden[9 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
  Put(Golden, 25, {3, 0, 0, 0, 0x09, 0x01, 0, 0, 2});
  Put(Golden, 34, {1, 0, 0, 0});
  // Root numbers take four bytes a slot from 34, so slot 2 is at 34 + 2 * 4 = 42 and slot 31 at
  // 158. Data roots follow from 162, with slot 31 at 286. The -2 is stored in two's complement.
  Put(Golden, 42, {0xFE, 0xFF, 0xFF, 0xFF});
  Put(Golden, 158, {0x7F, 0, 0, 0});
  Put(Golden, 286, {4, 0, 0, 0});
  Put(Golden, 290, {1});

  // Prefilled with EE, so a byte the writer leaves untouched, even an unused one, fails the
  // comparison.
  Bytes Image(512, 0xEE);
  WriteIndexHeader(H, Image.data());
  EXPECT_EQ(Image, Golden);

  const TIndexHeader Back = ReadIndexHeader(Golden.data());
  EXPECT_EQ(Back.LastUpdateStamp, H.LastUpdateStamp);
  EXPECT_EQ(Back.SignatureDigest, H.SignatureDigest);
  EXPECT_EQ(Back.FreeChainHead, 3);
  EXPECT_EQ(Back.NextBufferNumber, 0x0109);
  EXPECT_EQ(Back.SecondaryIndexCount, 2);
  EXPECT_EQ(Back.RootPages, H.RootPages);
  EXPECT_EQ(Back.DataRootPages, H.DataRootPages);
}

TEST(IndexLayoutTest, DefinitionBytes) {
  TIndexDefinition D;
  D.Name = "ByName";
  D.KeySize = 0x0134;
  D.Descending = 1;
  D.CaseInsensitive = 1;
  D.Unique = 0;
  D.Compression = 3;
  D.FieldCount = 2;
  D.DescendingFields[1] = 1;
  D.FieldNumbers[0] = 3;
  D.FieldNumbers[1] = -1;
  D.NoKeyStatistics = 1;
  D.RebuildMark = 1;  // run time only: stored as 0

  Bytes Golden(768, 0);
  Put(Golden, 0, {6, 'B', 'y', 'N', 'a', 'm', 'e'});
  Put(Golden, 61, {0x34, 0x01});
  // One byte each from 126: descending, case-insensitive, unique, compression, field count. The
  // descending flags of the key fields follow from 131, one byte a field.
  Put(Golden, 126, {1, 1, 0, 3, 2});
  Put(Golden, 132, {1});                 // key field 2 descends
  Put(Golden, 259, {3, 0, 0xFF, 0xFF});  // fields 3 and RecordID
  Put(Golden, 515, {1});

  Bytes Image(768, 0xEE);
  WriteIndexDefinition(D, Image.data());
  EXPECT_EQ(Image, Golden);

  const TIndexDefinition Back = ReadIndexDefinition(Golden.data());
  EXPECT_EQ(Back.Name, "ByName");
  EXPECT_EQ(Back.KeySize, 0x0134);
  EXPECT_EQ(Back.Compression, 3);
  EXPECT_EQ(Back.FieldCount, 2);
  EXPECT_EQ(Back.DescendingFields[1], 1);
  EXPECT_EQ(Back.FieldNumbers[0], 3);
  EXPECT_EQ(Back.FieldNumbers[1], -1);
  EXPECT_EQ(Back.FieldNumbers[2], 0);
  EXPECT_EQ(Back.NoKeyStatistics, 1);
  EXPECT_EQ(Back.RebuildMark, 0);
}

// The name has room in bytes 1 to 60, before the key size at 61, but the reader follows the stored
// length. A length of one byte is at most 255, so the characters end at byte 255, inside the
// 768-byte record.
TEST(IndexLayoutTest, OverlongStoredNameReadsAsStoredWithinTheRecord) {
  Bytes Image(768, 'x');
  Image[0] = 200;  // longer than the room of 60
  EXPECT_EQ(ReadIndexDefinition(Image.data()).Name.size(), 200u);
  Image[0] = 255;
  Image.resize(768);
  EXPECT_EQ(ReadIndexDefinition(Image.data()).Name.size(), 255u);
}

TEST(IndexLayoutTest, AutomaticPrimaryAndFullTextDefinitions) {
  Bytes Image(768, 0);
  WriteIndexDefinition(MakeAutoPrimaryIndex(), Image.data());
  Bytes Golden(768, 0);
  Put(Golden, 61, {5, 0});
  Put(Golden, 128, {1, 0, 1});
  Put(Golden, 259, {0xFF, 0xFF});
  EXPECT_EQ(Image, Golden);

  // Goes over the first definition in the same buffer, so the writer must clear what that one
  // left, such as the FF FF at 259.
  WriteIndexDefinition(MakeFullTextIndex(), Image.data());
  Golden.assign(768, 0);
  Put(Golden, 0, {8, 'S', 'y', 's', ' ', 'T', 'e', 'x', 't'});
  Put(Golden, 61, {68, 0});
  Put(Golden, 129, {3});
  Put(Golden, 515, {1});
  EXPECT_EQ(Image, Golden);
}

// Three keys of a non-unique index of key size 9 (has-value byte, 4 field
// bytes, 4 bytes of record-ID suffix), stored on leaves of a 1024-byte page.
const std::uint8_t LeafKeys[3][9] = {
    {0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07},
    {0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02},
    {0x01, 0x41, 0x43, 0x44, 0x00, 0x80, 0x00, 0x00, 0x03},
};
// Stored after the key and apart from its suffix. The second number, 0x0109, differs from the
// suffix 0x0102, so one cannot pass for the other.
const std::int32_t LeafRecords[3] = {7, 0x0109, 3};

// The entries expected after the page header in one compression mode. CompressedSize counts these
// entry bytes without the header, but is 0 in mode 0, where entries have a fixed size.
struct TLeafGolden {
  std::uint8_t Compression;
  std::uint16_t CompressedSize;
  std::vector<std::uint8_t> Entries;
};

// d counts the leading bytes shared with the previous key, t the zeros dropped before the suffix;
// the record number ends each entry. Mode 1 takes 14 + 7 + 12 = 33 bytes, mode 2 12 + 12 + 13 =
// 37, mode 3 13 + 8 + 12 = 33. In mode 3 the third key shares 01 41 (d 2), keeps 43 44, drops one
// zero (t 1) and adds its four suffix bytes and four record bytes: 2 + 2 + 4 + 4 = 12.
std::vector<TLeafGolden> LeafGoldens() {
  return {
      {0, 0, {0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 7,    0,    0, 0,
              0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x09, 0x01, 0, 0,
              0x01, 0x41, 0x43, 0x44, 0x00, 0x80, 0x00, 0x00, 0x03, 3,    0,    0, 0}},
      // d, then the key from byte d.
      {1, 33, {0,    0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 7,
               0,    0,    0,    7,    0x01, 0x02, 0x09, 0x01, 0,    0,    2,
               0x43, 0x44, 0x00, 0x80, 0x00, 0x00, 0x03, 3,    0,    0,    0}},
      // t counted before the suffix, then the key without its zeros, the suffix.
      {2, 37, {2,    0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x07, 7,    0, 0, 0, 2,
               0x01, 0x41, 0x42, 0x00, 0x00, 0x01, 0x02, 0x09, 0x01, 0, 0, 1, 0x01,
               0x41, 0x43, 0x44, 0x80, 0x00, 0x00, 0x03, 3,    0,    0, 0}},
      // d and t; the second key keeps fewer than 5 bytes, so no suffix split.
      {3, 33, {0, 2,    0x01, 0x41, 0x42, 0x00, 0x00, 0x00, 0x07, 7, 0,
               0, 0,    7,    0,    0x01, 0x02, 0x09, 0x01, 0,    0, 2,
               1, 0x43, 0x44, 0x80, 0x00, 0x00, 0x03, 3,    0,    0, 0}},
  };
}

TEST(IndexLayoutTest, LeafPageBytesInEachCompressionMode) {
  for (const TLeafGolden& G : LeafGoldens()) {
    SCOPED_TRACE(static_cast<int>(G.Compression));
    TPageWorkbench Bench(1024);
    Bench.Define(9, false, G.Compression);
    auto Page = Bench.NewPage(PageLeaf);
    Page->SetLeftNumber(0x0201);
    Page->SetRightNumber(5);
    std::int32_t Pos = 0;
    for (int i = 0; i < 3; ++i) {
      Page->InsertKey(reinterpret_cast<const char*>(LeafKeys[i]), Pos);
      Page->SetRecordNumber(Pos, LeafRecords[i]);
      // Called after each insert because the size of an entry depends on the key before it. The
      // keys go in ascending order, so an earlier entry does not change again.
      Page->CalculateCompressedSize(Pos, true);
    }
    EXPECT_EQ(Page->GetCompressedSize(), G.CompressedSize);

    Bytes Golden(1024, 0);
    Put(Golden, 0,
        {2, 3, 0, 0x01, 0x02, 0, 0, 5, 0, 0, 0, static_cast<std::uint8_t>(G.CompressedSize), 0});
    std::copy(G.Entries.begin(), G.Entries.end(), Golden.begin() + 13);
    Bytes Image(1024, 0xEE);
    Page->Write(reinterpret_cast<char*>(Image.data()));
    EXPECT_EQ(Image, Golden);
    // Writing the page clears its changed mark.
    EXPECT_FALSE(Page->Modified);

    // Made by the same workbench because key size and compression are not stored in the page; Read
    // needs them from the index definition to unpack the entries.
    auto Back = Bench.NewPage(PageLeaf);
    Back->Read(reinterpret_cast<char*>(Golden.data()));
    ASSERT_EQ(Back->GetNumberOfKeys(), 3);
    EXPECT_EQ(Back->GetLeftNumber(), 0x0201);
    EXPECT_EQ(Back->GetRightNumber(), 5);
    EXPECT_EQ(Back->GetCompressedSize(), G.CompressedSize);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::memcmp(Back->GetKey(i + 1), LeafKeys[i], 9), 0) << i;
      EXPECT_EQ(Back->GetRecordNumber(i + 1), LeafRecords[i]);
      // On a leaf each key counts as one, although no count is stored.
      EXPECT_EQ(Back->GetLowerKeyCount(i + 1), 1);
    }
  }
}

TEST(IndexLayoutTest, UniqueLeafCompressesTrailingZerosToTheEnd) {
  // Unique keys have no suffix: t counts up to the key's last byte.
  TPageWorkbench Bench(1024);
  Bench.Define(6, true, 3);
  auto Page = Bench.NewPage(PageRootLeaf);
  // Both keys end in three zeros, so t is 3 for each; a non-unique index would keep the last four
  // bytes as suffix. The first entry takes 2 + 3 + 4 = 9 bytes. The second shares 1 and 'A' and
  // keeps just 'C': 2 + 1 + 4 = 7.
  const std::uint8_t Keys[2][6] = {{1, 'A', 'B', 0, 0, 0}, {1, 'A', 'C', 0, 0, 0}};
  std::int32_t Pos = 0;
  for (int i = 0; i < 2; ++i) {
    Page->InsertKey(reinterpret_cast<const char*>(Keys[i]), Pos);
    Page->SetRecordNumber(Pos, i + 1);
    Page->CalculateCompressedSize(Pos, true);
  }
  Bytes Golden(1024, 0);
  Put(Golden, 0, {3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0});  // 9 + 7 bytes
  Put(Golden, 13,
      {0, 3, 1, 'A', 'B', 1, 0, 0, 0,  // d 0, t 3
       2, 3, 'C', 2, 0, 0, 0});        // d 2, t 3
  Bytes Image(1024, 0);
  Page->Write(reinterpret_cast<char*>(Image.data()));
  EXPECT_EQ(Image, Golden);
}

// A branch entry is the whole key, the child page number and, unless key statistics are off, the
// count of keys below that child: 9 + 4 + 4 = 17 bytes, or 13 without the count.
TEST(IndexLayoutTest, BranchPagesHoldWholeKeysWithAndWithoutCounts) {
  for (const bool NoCounts : {false, true}) {
    SCOPED_TRACE(NoCounts);
    TPageWorkbench Bench(1024);
    Bench.Define(9, false, 3, NoCounts);  // compression never applies to branches
    auto Page = Bench.NewPage(PageRootBranch);
    std::int32_t Pos = 0;
    for (int i = 0; i < 2; ++i) {
      Page->InsertKey(reinterpret_cast<const char*>(LeafKeys[i]), Pos);
      Page->SetRecordNumber(Pos, 20 + i);  // child page
      // With key statistics off this has no effect: the total stays 0 and no count reaches the
      // stored page.
      Page->SetLowerKeyCount(Pos, 300 + i);
      Page->CalculateCompressedSize(Pos, true);
    }
    EXPECT_EQ(Page->GetCompressedSize(), 0);
    EXPECT_EQ(Page->GetTotalLowerKeyCount(), NoCounts ? 0 : 601);

    Bytes Golden(1024, 0);
    Put(Golden, 0, {0, 2, 0});
    std::size_t At = 13;
    for (int i = 0; i < 2; ++i) {
      std::copy(LeafKeys[i], LeafKeys[i] + 9, Golden.begin() + static_cast<std::ptrdiff_t>(At));
      At += 9;
      Put(Golden, At, {static_cast<std::uint8_t>(20 + i), 0, 0, 0});
      At += 4;
      if (!NoCounts) {
        // 300 is 0x012C and 301 is 0x012D, so the second byte is 1 in both entries.
        Put(Golden, At, {static_cast<std::uint8_t>((300 + i) & 0xFF), 1, 0, 0});
        At += 4;
      }
    }
    Bytes Image(1024, 0);
    Page->Write(reinterpret_cast<char*>(Image.data()));
    EXPECT_EQ(Image, Golden);

    // Starts as a leaf to show that Read takes the page type from the stored bytes.
    auto Back = Bench.NewPage(PageLeaf);
    Back->Read(reinterpret_cast<char*>(Golden.data()));
    EXPECT_EQ(Back->GetPageType(), PageRootBranch);
    EXPECT_EQ(Back->GetRecordNumber(2), 21);
    EXPECT_EQ(Back->GetLowerKeyCount(2), NoCounts ? 0 : 301);
    // Counts the keys below the entries before position 2: the 300 of the first entry, without the
    // second's own 301.
    EXPECT_EQ(Back->GetPageKeyCount(2), NoCounts ? 0 : 300);
  }
}

TEST(IndexLayoutTest, EmptyPageWritesOnlyItsHeaderAndDataPagesTheirBuffer) {
  TPageWorkbench Bench(1024);
  Bench.Define(9, false, 1);
  // A free page has no keys, so its header carries all that matters. The right link at offset 7
  // must survive the write, since it holds the free chain together.
  auto Free = Bench.NewPage(PageLeaf);
  Free->SetRightNumber(12);  // next free page
  Bytes Image(1024, 0xEE);
  Free->Write(reinterpret_cast<char*>(Image.data()));
  Bytes Golden(1024, 0);
  Put(Golden, 0, {2, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0});
  EXPECT_EQ(Image, Golden);

  auto Data = Bench.NewPage(PageFullTextData);
  // Gives the page its 1024 - 13 = 1011 data bytes. Index 0 lands at offset 13 of the stored page
  // and index 1010 at 1023, its last byte.
  Data->AllocateBuffer();
  ASSERT_EQ(Data->Data.size(), 1011u);
  Data->Data[0] = 'S';
  Data->Data[1010] = 'Z';
  Data->Write(reinterpret_cast<char*>(Image.data()));
  Golden.assign(1024, 0);
  // The key count is 0 here as well; it is the page type 4 that makes the writer store the buffer.
  Put(Golden, 0, {4});
  Golden[13] = 'S';
  Golden[1023] = 'Z';
  EXPECT_EQ(Image, Golden);
  auto Back = Bench.NewPage(PageLeaf);
  // No AllocateBuffer call comes before this, so Read itself must provide the buffer for a data
  // page.
  Back->Read(reinterpret_cast<char*>(Golden.data()));
  EXPECT_EQ(Back->GetPageType(), PageFullTextData);
  ASSERT_EQ(Back->Data.size(), 1011u);
  EXPECT_EQ(Back->Data[1010], 'Z');
}

}  // namespace
}  // namespace vorlex
