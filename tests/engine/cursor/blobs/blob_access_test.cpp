// Opening, reading, writing and freeing BLOB values of record buffers: use
// counts, the handles fields hold, the limits and the errors of each verb.
#include <cstring>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/blobs/blobs_fixture.h"

namespace vorlex::testing {
namespace {

// Opens a BLOB field through a record image held by the test, then reads, writes, cuts and frees
// the value through that same image. The field in the image is the shared state: its first byte
// tells NULL from a value, and the 32-bit number after it is the block number while the field is
// closed and a negative handle while it is open. The cursor keeps the open buffers, so the tests
// compare the image with its buffer count and with what each buffer records. Refused calls are
// caught with ErrorOf and judged by their error code.
constexpr TBlobFieldList Logical = TBlobFieldList::Logical;

class BlobAccessTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs();
  }
};

// Two opens need two frees. The first free lowers the use count from 2 to 1 and leaves the image
// alone; the second drops the buffer and puts back the block number noted in Stored.
TEST_F(BlobAccessTest, ASecondOpenCountsAUseAndTheLastFreeRestoresTheBlockNumber) {
  TDataCursor& Cursor = OpenDocs();
  const std::int32_t Number = Insert(Cursor, 1, Text(300));
  std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  const std::int32_t Stored = FirstBlock(Image, dMemo);
  ASSERT_NE(Stored, 0);

  // OpenBlob returns the length of the value in bytes.
  EXPECT_EQ(Cursor.OpenBlob(dMemo, Image.data(), {}), 300);
  const std::int32_t Handle = FirstBlock(Image, dMemo);
  EXPECT_LT(Handle, 0) << "an open field holds a negative handle";
  EXPECT_EQ(Cursor.OpenBlob(dMemo, Image.data(), {}), 300);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 1) << "one buffer for both opens";
  EXPECT_EQ(Cursor.Blobs().FindBlobBuffer(dMemo, Image.data(), Logical)->UseCount, 2);

  Cursor.FreeBlob(dMemo, Image.data(), Logical);
  EXPECT_EQ(FirstBlock(Image, dMemo), Handle) << "a use remains: the field keeps its handle";
  EXPECT_TRUE(Cursor.ValidBlobHandle(dMemo, Image.data(), Logical));
  Cursor.FreeBlob(dMemo, Image.data(), Logical);
  EXPECT_EQ(FirstBlock(Image, dMemo), Stored);
  EXPECT_EQ(Image[FieldOffset(dMemo)], 1);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0);
  EXPECT_FALSE(Cursor.ValidBlobHandle(dMemo, Image.data(), Logical));

  // With the block number restored there is no handle left to free, so a third free is an error
  // and not a silent no-op.
  const auto Error = ErrorOf([&] { Cursor.FreeBlob(dMemo, Image.data(), Logical); });
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_INVALIDBLOBHANDLE) << "freeing a field that is not open";
}

TEST_F(BlobAccessTest, ReadsAndWritesFollowTheOffsetRules) {
  TDataCursor& Cursor = OpenDocs();
  // A zero-filled image stands for a new record: NULL flag 0, block number 0, no chain behind the
  // field.
  std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
  Cursor.OpenBlob(dMemo, Image.data(), {.Mode = TBlobOpenMode::ReadWrite});
  EXPECT_EQ(Image[FieldOffset(dMemo)], 0) << "an empty open value leaves the field NULL";

  const TBytes Ten = Text(10, "0123456789");
  // Writing past the end grows the value: 10 bytes at offset 100 of an empty value make 110, and
  // the gap of bytes 0 to 99 is filled with zeros.
  Cursor.PutBlob(dMemo, Image.data(), 100, Ten.data(), 10, Logical);
  EXPECT_EQ(Cursor.GetBlobSize(dMemo, Image.data(), Logical), 110);
  EXPECT_EQ(Image[FieldOffset(dMemo)], 1);
  TBytes Whole(110);
  ASSERT_EQ(Cursor.GetBlob(dMemo, Image.data(), 0, Whole.data(), 110, Logical), 110);
  EXPECT_EQ(TBytes(Whole.begin(), Whole.begin() + 100), TBytes(100, '\0'));
  EXPECT_EQ(TBytes(Whole.begin() + 100, Whole.end()), Ten);

  // Drops the ten digits again, so the cases below read from a value of exactly 100 bytes.
  Cursor.TruncateBlob(dMemo, Image.data(), 100, Logical);
  struct Case {
    std::int32_t Offset, Length, Count;
  };
  // A read is clipped to the value's end: at offset 90 only 10 of the 50 bytes asked for remain.
  // Reads at the end, past it or from a negative offset return 0 and raise no error.
  for (const Case C :
       {Case{90, 50, 10}, Case{100, 50, 0}, Case{150, 5, 0}, Case{0, 0, 0}, Case{-1, 5, 0}}) {
    char Out[64] = {};
    EXPECT_EQ(Cursor.GetBlob(dMemo, Image.data(), C.Offset, Out, C.Length, Logical), C.Count)
        << "offset " << C.Offset << ", length " << C.Length;
  }

  Cursor.TruncateBlob(dMemo, Image.data(), 0, Logical);
  EXPECT_EQ(Image[FieldOffset(dMemo)], 0) << "an emptied value makes the field NULL";
  EXPECT_LT(FirstBlock(Image, dMemo), 0) << "though it stays open";
  // Truncating also lengthens: from 0 bytes to a size of 5.
  Cursor.TruncateBlob(dMemo, Image.data(), 5, Logical);
  EXPECT_EQ(Cursor.GetBlobSize(dMemo, Image.data(), Logical), 5);
}

TEST_F(BlobAccessTest, AValueOpenForReadingIgnoresWrites) {
  TDataCursor& Cursor = OpenDocs();
  const std::int32_t Number = Insert(Cursor, 1, Text(40));
  std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  // Both modes share one image. That works because FreeBlob at the end of each pass restores the
  // block number, so the next pass opens the stored value anew.
  for (TBlobOpenMode Mode : {TBlobOpenMode::Read, TBlobOpenMode::Copy}) {
    Cursor.OpenBlob(dMemo, Image.data(), {.Mode = Mode});
    const TBytes More = Noise(20, 3);
    // The calls are dropped without an error, so the size and the Modified flag are what show that
    // nothing was written.
    Cursor.PutBlob(dMemo, Image.data(), 0, More.data(), 20, Logical);
    Cursor.TruncateBlob(dMemo, Image.data(), 2, Logical);
    EXPECT_EQ(Cursor.GetBlobSize(dMemo, Image.data(), Logical), 40);
    EXPECT_FALSE(Cursor.Blobs().FindBlobBuffer(dMemo, Image.data(), Logical)->Modified);
    Cursor.FreeBlob(dMemo, Image.data(), Logical);
  }
}

TEST_F(BlobAccessTest, TheEnginesOwnOpenPassesToAWritingCaller) {
  TDataCursor& Cursor = OpenDocs();
  std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
  Cursor.OpenBlob(dMemo, Image.data(), {.Mode = TBlobOpenMode::ReadWrite, .Internal = true});
  // The second open takes the buffer over instead of sharing it: Internal is cleared and the count
  // stays 1, so the caller owes one free, not two.
  Cursor.OpenBlob(dMemo, Image.data(), {.Mode = TBlobOpenMode::ReadWrite});
  const TBlobBuffer* Buffer = Cursor.Blobs().FindBlobBuffer(dMemo, Image.data(), Logical);
  EXPECT_FALSE(Buffer->Internal);
  EXPECT_EQ(Buffer->UseCount, 1) << "no further use";
  Cursor.FreeAllBlobs(TBlobsToFree::InternalOnly);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 1) << "the caller's buffer stays";
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0);
}

TEST_F(BlobAccessTest, HandlesThatAreNotTheCursorsAreRefused) {
  TDataCursor& Cursor = OpenDocs();
  TDataCursor& Other = OpenDocs();
  std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
  // This open puts a handle of Other into the image, which Cursor is then asked to use.
  Other.OpenBlob(dMemo, Image.data(), {});
  // Another cursor's handle, a value no buffer has and the most negative
  // number all name nothing this cursor holds.
  const std::int32_t Foreign = FirstBlock(Image, dMemo);
  for (const std::int32_t Value : {Foreign, -2000000000, INT32_MIN}) {
    // The field is set up afresh for each value, with the flag at 1 so that it does not pass for
    // NULL. INT32_MIN is the edge case, as it has no positive counterpart in 32 bits.
    PutImageInt32(Image.data(), FieldOffset(dMemo) + 1u, Value);
    Image[FieldOffset(dMemo)] = 1;
    // The verbs report the same bad number differently: opening calls it an invalid offset, using
    // it an invalid handle.
    const auto OpenError = ErrorOf([&] { Cursor.OpenBlob(dMemo, Image.data(), {}); });
    ASSERT_TRUE(OpenError) << Value;
    EXPECT_EQ(OpenError->ErrorCode, VORLEX_INVALIDBLOBOFFSET) << Value;
    const auto SizeError = ErrorOf([&] { Cursor.GetBlobSize(dMemo, Image.data(), Logical); });
    ASSERT_TRUE(SizeError) << Value;
    EXPECT_EQ(SizeError->ErrorCode, VORLEX_INVALIDBLOBHANDLE) << Value;
    std::int32_t Verified = Value;
    int Index = 0;
    EXPECT_TRUE(ErrorOf([&] { Cursor.VerifyBlobHandle(Verified, Index); }));
  }
  // The loop left INT32_MIN in the field, so the handle Other gave out goes back in.
  PutImageInt32(Image.data(), FieldOffset(dMemo) + 1u, Foreign);
  std::int32_t Verified = Foreign;
  int Index = -1;
  Other.VerifyBlobHandle(Verified, Index);
  // VerifyBlobHandle changes both arguments: the handle becomes its positive number, and Index the
  // place of the buffer, here 0 for the only one open.
  EXPECT_EQ(Verified, -Foreign);
  EXPECT_EQ(Index, 0);
}

TEST_F(BlobAccessTest, The129thOpenBufferIsRefused) {
  TDataCursor& Cursor = OpenDocs();
  // One image more than the limit, since each new image needs a buffer of its own. The vector has
  // its full size from the start, so the addresses given to OpenBlob do not move.
  std::vector<std::vector<std::uint8_t>> Images(MaxOpenBlobs + 1,
                                                std::vector<std::uint8_t>(Cursor.GetRecordSize()));
  for (int i = 0; i < MaxOpenBlobs; ++i) Cursor.OpenBlob(dMemo, Images[i].data(), {});
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), MaxOpenBlobs);
  Cursor.OpenBlob(dMemo, Images[0].data(), {});
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), MaxOpenBlobs) << "a further use is no new buffer";
  const auto Error = ErrorOf([&] { Cursor.OpenBlob(dMemo, Images.back().data(), {}); });
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_OPENBLOBLIMIT);
  EXPECT_EQ(FirstBlock(Images.back(), dMemo), 0) << "the refused field is unchanged";
  // The first image still has two uses here; closing the cursor frees its buffer whatever the
  // count.
  Cursor.CloseCursor(false);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0) << "closing frees every open BLOB";
}

// Passes true to MakeDocs, which puts dMemo under the full text index and leaves dPhoto outside
// it.
class BlobSavedCopyTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs(true);
  }
};

TEST_F(BlobSavedCopyTest, AFieldTheFullTextIndexCoversKeepsTheValueAsRead) {
  TDataCursor& Cursor = OpenDocs();
  const TBytes Memo = Text(200, "words ");
  const std::int32_t Number = Insert(Cursor, 1, Memo, Text(50));
  std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  Cursor.OpenBlob(dMemo, Image.data(), {.Mode = TBlobOpenMode::ReadWrite});
  Cursor.OpenBlob(dPhoto, Image.data(), {});
  const TBytes Changed = Text(10, "new ");
  // Overwrites 10 of the 200 bytes in the open buffer; the saved copy must still hold all 200 as
  // they were read.
  Cursor.PutBlob(dMemo, Image.data(), 0, Changed.data(), 10, Logical);
  EXPECT_EQ(*Cursor.Blobs().GetSavedBlobValue(dMemo, Image.data(), Logical), Memo)
      << "the old words stay at hand after a change";
  // The photo has 50 bytes, so an empty result means that no copy was kept, not that the value is
  // empty.
  EXPECT_TRUE(Cursor.Blobs().GetSavedBlobValue(dPhoto, Image.data(), Logical)->empty())
      << "no copy of a field outside the index";
}

TEST_F(BlobAccessTest, NonBlobFieldsAreNoBlobs) {
  TDataCursor& Cursor = OpenDocs();
  std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
  const auto Error = ErrorOf([&] { Cursor.OpenBlob(dCount, Image.data(), {}); });
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_INVALIDBLOBHANDLE);
  // The check answers false for a field that is no BLOB, where OpenBlob raises an error.
  EXPECT_FALSE(Cursor.ValidBlobHandle(dCount, Image.data(), Logical));
}

}  // namespace
}  // namespace vorlex::testing
