// The index file on disk: what create, definition, page and header writes
// leave in the file (compared with bytes built by hand), reopening, the
// refusal of truncated and damaged files, encryption, emptying, change
// detection and the growth limit.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "engine/foundation/engine/data_engine.h"
#include "tests/engine/storage/indexfile/index_file_fixture.h"

namespace vorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ErrorCodeOf;
using testing::MakeIndex;
using testing::TTestFileOwner;

// Builds an index file through the engine, then compares its bytes with a hand-made image or opens
// it again, intact or altered, to see what the engine accepts. The tests share one starting file:
// a data file that supplies the page size, and an index file with one secondary index and one
// page. The data file is set up first, and pages, header and definitions reach the disk by
// separate calls. Offsets count from the start of the file, and a patch outside the image throws
// instead of spilling over.
void Put(Bytes& Image, std::size_t Offset, std::initializer_list<std::uint8_t> Values) {
  for (std::uint8_t V : Values) Image.at(Offset++) = V;
}

// The first page starts after the 512-byte header and 32 definition slots of 768 bytes: 512 + 32 *
// 768 = 25088. Page numbers start at 1, so page n begins at Pages + (n - 1) * 1024 here.
constexpr std::size_t Pages = 25088;
// One has-value byte, the six bytes of Name padded with zeros, and a four-byte record-ID suffix,
// high byte first with its top bit set: 1 + 6 + 4 = 11, the key size given to MakeIndex. The
// suffix starts with a character literal because the integer 0x80 would be a narrowing error where
// char is signed.
const char ByNameKey[11] = {1, 'a', 'b', 'c', 0, 0, 0, '\x80', 0, 0, 1};

// Fetches a page for the index slot Position; a number just past the last page extends the file.
// The caller must hand the page back with PutBuffer.
TPage* TakePage(TIndexFile& File, std::int32_t Number, std::uint8_t Position = 1) {
  TBuffer* Buffer = nullptr;
  EXPECT_TRUE(File.GetBuffer(nullptr, Position, Number, false, ReadNoDirection, Buffer));
  return static_cast<TPage*>(Buffer);
}

// The helpers use the same two file names in the test's private directory, so a later call
// replaces the files an earlier one left there.
class IndexFileTest : public testing::TIndexFileTest {
 protected:
  // The test table's index file: the automatic primary index, "ByName" over
  // Name (non-unique) as secondary 1 with a one-key root page, and slot 31.
  void CreateIndexFile(TTestFileOwner& Table, TDataFile& Data, TIndexFile& Index) {
    // The index file takes its page size from Data, so the data file must have its header before
    // any page is made.
    CreateDataFile(Data, 1024);
    Index.FileName = PathOf("activity.idx");
    Index.CreateFile();
    Index.SetIndexDefinition(0, MakeAutoPrimaryIndex());
    Index.SetIndexDefinition(31, MakeFullTextIndex());
    Index.AddSecondaryIndex(MakeIndex("ByName", {3}, false, 11));
    // In a file without pages the next free number is 1, and taking it creates the page. The type
    // is set before the key goes in, because leaves and branches store their entries differently.
    TPage* Page = TakePage(Index, Index.GetNextFreePageNumber());
    Page->SetPageType(PageRootLeaf);
    std::int32_t Pos = 0;
    // InsertKey leaves the key's position, counted from 1, in Pos; the two calls after it depend
    // on that.
    Page->InsertKey(ByNameKey, Pos);
    Page->SetRecordNumber(Pos, 1);
    Page->CalculateCompressedSize(Pos, true);
    Index.SetRootPageNumber(1, Page->Number);
    Index.PutBuffer(Page);
    // The root number and the next page number live in the header, so flushing the page alone
    // would leave it out of reach after reopening.
    Index.FlushBuffers(false);
    Index.WriteHeader(false);
    Index.WriteIndexes(false);
    (void)Table;
  }

  // A file image of the test table's index file as CreateIndexFile leaves it.
  Bytes WrittenImage() {
    TTestFileOwner Table;
    TDataFile Data(&Table);
    TIndexFile Index(&Table, &Data);
    CreateIndexFile(Table, Data, Index);
    // Closed before its bytes are read. The file stays in the directory, and some tests call this
    // function just for that.
    Index.CloseFile();
    return FileBytes("activity.idx");
  }

  // Puts Image in place of the index file and returns the error code of opening it, 0 when it
  // opens. The page size is set in the data file, so one unchanged index image can be tried with
  // several sizes.
  int OpenError(const Bytes& Image, std::int32_t PageSize = 1024) {
    TTestFileOwner Table;
    TDataFile Data(&Table);
    CreateDataFile(Data, PageSize);
    WriteFileBytes("activity.idx", Image);
    TIndexFile Index(&Table, &Data);
    Index.FileName = PathOf("activity.idx");
    return ErrorCodeOf([&] { Index.OpenFile(); });
  }
};

TEST_F(IndexFileTest, CreatedFileEqualsTheHandBuiltImage) {
  const Bytes Actual = WrittenImage();
  ASSERT_EQ(Actual.size(), Pages + 1024);

  Bytes Golden(Pages + 1024, 0);
  // Header: one write raised the stamp to 1; one page; one secondary index.
  Put(Golden, 0, {1, 0, 0, 0, 0, 0, 0, 0, 6});
  // The digest is taken from the engine's settings, so the expected image follows whatever
  // signature is configured.
  const TMD5Digest& Digest = DataEngine().FileSettings().SignatureDigest;
  std::copy(Digest.begin(), Digest.end(), Golden.begin() + 9);
  // Four bytes for an empty free chain, four for the next page number 2, then the secondary index
  // count 1. Root numbers follow from 34 with four bytes a slot, which puts slot 1 at 38.
  Put(Golden, 25, {0, 0, 0, 0, 2, 0, 0, 0, 1});
  Put(Golden, 38, {1, 0, 0, 0});  // root of slot 1
  Put(Golden, 290, {1});          // the changed flag as it stood
  // Slot 0: the automatic primary index.
  Put(Golden, 512 + 61, {5, 0});
  // Unique, no compression, one key field. Its number -1, the record ID, is stored as FF FF.
  Put(Golden, 512 + 128, {1, 0, 1});
  Put(Golden, 512 + 259, {0xFF, 0xFF});
  // Slot 1: ByName, key 11, non-unique, one field (3).
  Put(Golden, 1280, {6, 'B', 'y', 'N', 'a', 'm', 'e'});
  Put(Golden, 1280 + 61, {11, 0});
  Put(Golden, 1280 + 130, {1});
  Put(Golden, 1280 + 259, {3, 0});
  // Slot 31: the full-text index.
  Put(Golden, 512 + 31 * 768, {8, 'S', 'y', 's', ' ', 'T', 'e', 'x', 't'});
  Put(Golden, 512 + 31 * 768 + 61, {68, 0});
  Put(Golden, 512 + 31 * 768 + 129, {3});
  Put(Golden, 512 + 31 * 768 + 515, {1});
  // Page 1: the only page of ByName with one key for record 1.
  Put(Golden, Pages, {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Put(Golden, Pages + 13, {1, 'a', 'b', 'c', 0, 0, 0, 0x80, 0, 0, 1, 1, 0, 0, 0});
  EXPECT_EQ(Actual, Golden);
}

// A new TIndexFile is used, so what it reports comes from the disk and not from the memory of the
// object that wrote it.
TEST_F(IndexFileTest, ReopenedFileReadsBackDefinitionsRootsAndPages) {
  WrittenImage();
  TTestFileOwner Table;
  TDataFile Data(&Table);
  CreateDataFile(Data, 1024);
  TIndexFile Index(&Table, &Data);
  Index.FileName = PathOf("activity.idx");
  Index.OpenFile();
  EXPECT_NO_THROW(Index.CheckHeader());
  EXPECT_TRUE(Index.GetAutoPrimaryIndex());
  EXPECT_EQ(Index.GetIndexCount(), 1);
  EXPECT_EQ(Index.GetIndexDefinition(1)->Name, "ByName");
  EXPECT_EQ(Index.GetRootPageNumber(1), 1);
  EXPECT_EQ(Index.GetNextFreePageNumber(), 2);
  // Page 1 lies below the next page number 2 and is valid; page 2 has not been made yet.
  EXPECT_TRUE(Index.CheckPageNumber(1));
  EXPECT_FALSE(Index.CheckPageNumber(2));
  // The changed flag stored in the file is 1, yet a file just opened counts as unmodified.
  EXPECT_FALSE(Index.IsHeaderModified());
  EXPECT_FALSE(Index.IndexesModified);
  TPage* Page = TakePage(Index, 1);
  ASSERT_EQ(Page->GetNumberOfKeys(), 1);
  EXPECT_EQ(Page->Format.KeySize, 11);
  EXPECT_EQ(std::memcmp(Page->GetKey(1), ByNameKey, 11), 0);
  EXPECT_EQ(Page->GetRecordNumber(1), 1);
  Index.PutBuffer(Page);
}

// A truncated or damaged file is refused with its error; nothing is read
// past its end.
TEST_F(IndexFileTest, DamagedFilesAreRefused) {
  const Bytes Good = WrittenImage();
  struct Case {
    const char* What;
    std::function<void(Bytes&)> Damage;
    int Code;
  };
  // A cut at 300 falls in the header, one at 10000 in the definitions, which end at 25088. Byte 8
  // is the version, 6 here: 5 is reported as old, 7 as a bad signature. Byte 12 lies in the digest
  // at 9 to 24. Byte 33 is the secondary index count; slots 0 and 31 belong to the primary and
  // full-text indexes, which leaves room for 30.
  const std::vector<Case> Cases = {
      {"sound", [](Bytes&) {}, 0},
      {"cut inside the header", [](Bytes& B) { B.resize(300); }, VORLEX_READERR},
      {"cut inside the definitions", [](Bytes& B) { B.resize(10000); }, VORLEX_READERR},
      {"an older version", [](Bytes& B) { B[8] = 5; }, VORLEX_OLDVERSION},
      {"a newer version", [](Bytes& B) { B[8] = 7; }, VORLEX_BADSIGNATURE},
      {"another signature", [](Bytes& B) { B[12] ^= 1; }, VORLEX_BADSIGNATURE},
      {"31 secondary indexes", [](Bytes& B) { B[33] = 31; }, VORLEX_HEADERCORRUPT},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Bytes Image = Good;
    C.Damage(Image);
    EXPECT_EQ(OpenError(Image), C.Code);
  }
  // A page size the pages cannot be cut with.
  EXPECT_EQ(OpenError(Good, 512), VORLEX_HEADERCORRUPT);
  EXPECT_EQ(OpenError(Good, 32768), VORLEX_HEADERCORRUPT);
}

// Header and definitions stay intact, so OpenFile must succeed; the damage shows when the page
// itself is fetched.
TEST_F(IndexFileTest, DamagedOrMissingPagesAreRefused) {
  const Bytes Good = WrittenImage();
  struct Case {
    const char* What;
    std::function<void(Bytes&)> Damage;
    int Code;
  };
  const std::vector<Case> Cases = {
      {"a key count beyond the page",
       [](Bytes& B) {
         // Bytes 1 and 2 of a page hold its key count. With 15 bytes an entry, the 1011 bytes
         // after the page header hold at most 67 keys, far fewer than FF FF claims.
         B[Pages + 1] = 0xFF;
         B[Pages + 2] = 0xFF;
       },
       VORLEX_INDEXCORRUPT},
      {"the page cut short", [](Bytes& B) { B.resize(Pages + 500); }, VORLEX_READERR},
      {"the page missing", [](Bytes& B) { B.resize(Pages); }, VORLEX_READERR},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Bytes Image = Good;
    C.Damage(Image);
    TTestFileOwner Table;
    TDataFile Data(&Table);
    CreateDataFile(Data, 1024);
    WriteFileBytes("activity.idx", Image);
    TIndexFile Index(&Table, &Data);
    Index.FileName = PathOf("activity.idx");
    Index.OpenFile();
    TBuffer* Buffer = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { Index.GetBuffer(nullptr, 1, 1, false, ReadNoDirection, Buffer); }),
              C.Code);
    // A failed fetch hands out no buffer, so there is nothing to put back.
    EXPECT_EQ(Buffer, nullptr);
  }
}

TEST_F(IndexFileTest, EncryptedFileIsEncipheredWholeAndReadsBack) {
  const Bytes Plain = WrittenImage();
  TTestFileOwner Table;
  Table.UsePassword("secret");
  {
    // The block ends these file objects before the bytes are read and the data file is created
    // again. The table outlives it, so the reopening below uses the same password.
    TDataFile Data(&Table);
    TIndexFile Index(&Table, &Data);
    CreateIndexFile(Table, Data, Index);
  }
  const Bytes Secret = FileBytes("activity.idx");
  // Encryption keeps the length. This check has to stop the test on a mismatch, since std::equal
  // below reads Secret as far as Plain reaches.
  ASSERT_EQ(Secret.size(), Plain.size());
  // Header, definition block and page each differ from the plain image.
  EXPECT_FALSE(std::equal(Plain.begin(), Plain.begin() + 512, Secret.begin()));
  EXPECT_FALSE(std::equal(Plain.begin() + 512, Plain.begin() + Pages, Secret.begin() + 512));
  EXPECT_FALSE(std::equal(Plain.begin() + Pages, Plain.end(), Secret.begin() + Pages));

  TDataFile Data(&Table);
  CreateDataFile(Data, 1024);
  TIndexFile Index(&Table, &Data);
  Index.FileName = PathOf("activity.idx");
  Index.OpenFile();
  EXPECT_EQ(Index.GetIndexDefinition(1)->Name, "ByName");
  EXPECT_EQ(Index.GetIndexDefinition(31)->Name, "Sys Text");
  TPage* Page = TakePage(Index, 1);
  EXPECT_EQ(std::memcmp(Page->GetKey(1), ByNameKey, 11), 0);
  Index.PutBuffer(Page);
}

TEST_F(IndexFileTest, ClearHeaderEmptiesEveryIndexButKeepsTheDefinitions) {
  TTestFileOwner Table;
  TDataFile Data(&Table);
  TIndexFile Index(&Table, &Data);
  CreateIndexFile(Table, Data, Index);
  // Page 1 goes on the free chain and slot 31 gets a data root, so the zeros expected below must
  // come from ClearHeader and not from creation.
  Index.SetNextFreePageNumber(1);
  Index.SetDataRootPageNumber(31, 1);
  Index.ClearHeader();
  // The file is cut back to header and definitions, and page numbers start again at 1.
  EXPECT_EQ(Index.GetSize(), static_cast<std::int64_t>(Pages));
  EXPECT_EQ(Index.GetNextFreePageNumber(), 1);
  EXPECT_EQ(Index.Header.FreeChainHead, 0);
  EXPECT_EQ(Index.GetRootPageNumber(1), 0);
  EXPECT_EQ(Index.GetDataRootPageNumber(31), 0);
  EXPECT_EQ(Index.Header.VersionNum, 6);
  EXPECT_TRUE(Index.IsHeaderModified());
  EXPECT_EQ(Index.GetIndexDefinition(1)->Name, "ByName");
  EXPECT_FALSE(Index.CheckPageNumber(1));  // no page is valid in a file without pages
  // Number 0 means "no page", as in the root of an empty index, and stays acceptable.
  EXPECT_TRUE(Index.CheckPageNumber(0));
}

TEST_F(IndexFileTest, ChangesOfAnotherOpenerAreSeen) {
  TTestFileOwner Table;
  TDataFile Data(&Table);
  TIndexFile Index(&Table, &Data);
  CreateIndexFile(Table, Data, Index);
  Index.CloseFile();  // created files are held exclusively
  Index.OpenFile();
  TIndexFile Other(&Table, &Data);
  Other.FileName = PathOf("activity.idx");
  Other.OpenFile();
  EXPECT_FALSE(Other.CheckForChanges());
  // The stamp is what tells another opener of a change, and it is seen there once the header is on
  // disk. WriteHeader returns whether it had anything to write.
  Index.UpdateHeaderStamp();
  EXPECT_TRUE(Index.WriteHeader(false));
  EXPECT_FALSE(Index.WriteHeader(false));  // nothing changed since
  EXPECT_TRUE(Other.CheckForChanges());
  // CheckForChanges also takes over the header it found, so both objects now hold the same stamp.
  EXPECT_EQ(Other.GetLastUpdateStamp(), Index.GetLastUpdateStamp());
}

// Freed pages form a chain through their right links, headed in the index
// header, and are taken again before the file grows.
TEST_F(IndexFileTest, FreedPagesAreTakenAgainBeforeTheFileGrows) {
  {
    TTestFileOwner Table;
    TDataFile Data(&Table);
    TIndexFile Index(&Table, &Data);
    CreateIndexFile(Table, Data, Index);  // page 1 in use
    for (int Number = 2; Number <= 3; ++Number) Index.PutBuffer(TakePage(Index, Number));
    for (const int Number : {3, 2}) {  // free 3, then 2
      TPage* Page = TakePage(Index, Number);
      Page->SetNumberOfKeys(0);
      // The old head becomes the right link before the head moves to this page; the other order
      // would link the page to itself. Freeing 3 gives it link 0, freeing 2 gives it link 3, so
      // the chain runs 2, 3, end.
      Page->SetRightNumber(Index.Header.FreeChainHead);
      Index.SetNextFreePageNumber(Number);
      Index.PutBuffer(Page);
    }
    Index.FlushBuffers(false);
    // The chain head is kept in the header; without this write the reopened file would know
    // nothing of the freed pages.
    Index.WriteHeader(false);
  }
  TTestFileOwner Table;
  TDataFile Data(&Table);
  CreateDataFile(Data, 1024);
  TIndexFile Index(&Table, &Data);
  Index.FileName = PathOf("activity.idx");
  Index.OpenFile();
  std::vector<std::int32_t> Taken;
  for (int i = 0; i < 3; ++i) {
    const std::int32_t Number = Index.GetNextFreePageNumber();
    TPage* Page = TakePage(Index, Number);
    // The head moves to the taken page's right link: from 2 to 3, then to 0. After that the chain
    // is empty and the number comes from the end of the file, here 4.
    if (Index.Header.FreeChainHead != 0) Index.SetNextFreePageNumber(Page->GetRightNumber());
    Index.PutBuffer(Page);
    Taken.push_back(Number);
  }
  EXPECT_EQ(Taken, (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(Index.GetPagesInUse(), 4);
}

TEST_F(IndexFileTest, FileStopsGrowingAtTheMaximumFileSize) {
  TTestFileOwner Table;
  TDataFile Data(&Table);
  TIndexFile Index(&Table, &Data);
  CreateIndexFile(Table, Data, Index);  // one page
  // The limit equals the present size, 25088 + 1024 = 26112. Page 2 brings the file to 27136, over
  // the limit, so page 3 is refused.
  DataEngine().MutableLimits().MaxFileSize = static_cast<std::int64_t>(Pages) + 1024;
  TPage* Page = TakePage(Index, 2);  // the file did not yet exceed the limit
  Index.PutBuffer(Page);
  TBuffer* Buffer = nullptr;
  EXPECT_EQ(ErrorCodeOf([&] { Index.GetBuffer(nullptr, 1, 3, false, ReadNoDirection, Buffer); }),
            VORLEX_TABLEFULL);
  EXPECT_EQ(Index.GetNextFreePageNumber(), 3);
}

TEST_F(IndexFileTest, CacheSettings) {
  TTestFileOwner Table;
  TDataFile Data(&Table);
  TIndexFile Index(&Table, &Data);
  CreateIndexFile(Table, Data, Index);
  EXPECT_EQ(Index.GetIOBlockSize(), 1024);
  EXPECT_EQ(Index.GetBufferSize(), 1011);
  EXPECT_EQ(Index.GetHeaderSize(), 25088);
  EXPECT_EQ(Index.GetMRUBuffers(), 2);
  EXPECT_EQ(Index.GetBufferExpand(), 4);
  EXPECT_EQ(Index.CalculateReadAhead(), 1);
  // A buffer costs its 1011 bytes (1024 less the 13-byte page header) plus the page object, and
  // the capacity is what fits in 65536. A lower buffer count caps it, and a size too small for one
  // page still gives 1.
  EXPECT_EQ(Index.CalculateCapacity(), 65536 / (1011 + static_cast<int>(sizeof(TPage))));
  DataEngine().MutableTableSettings().MaxTableIndexBufferCount = 3;
  EXPECT_EQ(Index.CalculateCapacity(), 3);
  DataEngine().MutableTableSettings().MaxTableIndexBufferSize = 10;
  EXPECT_EQ(Index.CalculateCapacity(), 1);
  EXPECT_EQ(Index.GetProperFileName(), "activity.idx");
}

}  // namespace
}  // namespace vorlex
