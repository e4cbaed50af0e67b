// BLOBs shared with other processes: a record image read before another
// process rewrote or deleted its BLOB, the check that keeps a post from
// writing over another user's BLOB change, and a post that mixes the BLOBs
// of two records.
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/blobs/blobs_fixture.h"

namespace vorlex::testing {
namespace {

constexpr TBlobFieldList Logical = TBlobFieldList::Logical;

class BlobSharingTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs();
  }

  // Runs Body on a cursor of "Docs" in another process, to its end.
  bool InOtherProcess(const std::function<bool(TDataCursor&)>& Body) {
    return AskOtherProcess([&](TDataDirectory& Other) {
      TDataCursor Cursor(&Other, false);
      Cursor.SetTableName("Docs");
      Cursor.OpenCursor();
      const bool Result = Body(Cursor);
      Cursor.CloseCursor(false);
      return Result;
    });
  }
};

TEST_F(BlobSharingTest, AnOpenAfterAnotherProcessRewroteTheBlobReadsTheRecordAgain) {
  const TBytes Old = Noise(3 * DocsBlockData, 1);
  const TBytes New = Noise(5 * DocsBlockData, 2);
  ASSERT_TRUE(InOtherProcess([&](TDataCursor& Cursor) { return Insert(Cursor, 1, Old) == 1; }));
  TDataCursor& Cursor = OpenDocs();
  std::vector<std::uint8_t> Image = StoredImage(Cursor, 1);
  const std::int32_t OldSignature = Signature(Image, dMemo);

  ASSERT_TRUE(InOtherProcess([&](TDataCursor& Other) {
    Update(Other, 1, dMemo, New);
    return true;
  }));
  EXPECT_EQ(Cursor.OpenBlob(dMemo, Image.data(), {}), static_cast<std::int32_t>(New.size()));
  TBytes Value(New.size());
  Cursor.GetBlob(dMemo, Image.data(), 0, Value.data(), static_cast<std::int32_t>(New.size()),
                 Logical);
  EXPECT_EQ(Value, New);
  Cursor.FreeBlob(dMemo, Image.data(), Logical);
  EXPECT_NE(Signature(Image, dMemo), OldSignature) << "the image now names the new chain";
  EXPECT_EQ(Signature(Image, dMemo), Signature(StoredImage(Cursor, 1), dMemo));
}

TEST_F(BlobSharingTest, AnOpenAfterAnotherProcessDeletedTheRecordFails) {
  ASSERT_TRUE(InOtherProcess(
      [&](TDataCursor& Cursor) { return Insert(Cursor, 1, Noise(2 * DocsBlockData, 1)) == 1; }));
  TDataCursor& Cursor = OpenDocs();
  std::vector<std::uint8_t> Image = StoredImage(Cursor, 1);
  const std::vector<std::uint8_t> Before = Image;
  ASSERT_TRUE(InOtherProcess([&](TDataCursor& Other) {
    Remove(Other, 1);
    return true;
  }));
  const auto Error = ErrorOf([&] { Cursor.OpenBlob(dMemo, Image.data(), {}); });
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_KEYORRECDELETED);
  EXPECT_EQ(Image, Before) << "the failed open leaves the field as it was";
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0);
}

TEST_F(BlobSharingTest, APostOverAnotherProcessesBlobChangeIsRefused) {
  ASSERT_TRUE(InOtherProcess(
      [&](TDataCursor& Cursor) { return Insert(Cursor, 1, Noise(2 * DocsBlockData, 1)) == 1; }));
  TDataCursor& Cursor = OpenDocs();
  // The edit begins: the record as this user sees it, its memo changed.
  const std::vector<std::uint8_t> EditImage = StoredImage(Cursor, 1);
  std::vector<std::uint8_t> Edited = EditImage;
  SetBlob(Cursor, Edited.data(), dMemo, Text(500, "mine "));

  const TBytes Theirs = Noise(4 * DocsBlockData, 7);
  ASSERT_TRUE(InOtherProcess([&](TDataCursor& Other) {
    Update(Other, 1, dMemo, Theirs);
    return true;
  }));

  // The post, under the write lock: the stored record no longer carries the
  // BLOB the edit began from.
  TDataTable& Table = *Cursor.GetTable();
  Table.WriteLockTable();
  const std::vector<std::uint8_t> Stored = StoredImage(Cursor, 1);
  const auto Error = ErrorOf([&] { Cursor.CheckBlobSignatures(Stored.data(), Edited.data()); });
  Table.WriteUnlockTable();
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_KEYORRECDELETED);
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  EXPECT_EQ(Read(Cursor, 1, dMemo), Theirs) << "the other user's value is intact";

  // Begun again from the stored record, the same change passes.
  std::vector<std::uint8_t> Again = StoredImage(Cursor, 1);
  SetBlob(Cursor, Again.data(), dMemo, Text(500, "mine "));
  EXPECT_FALSE(
      ErrorOf([&] { Cursor.CheckBlobSignatures(StoredImage(Cursor, 1).data(), Again.data()); }));
}

TEST_F(BlobSharingTest, OneFlushWritesTheBlobsOfOneRecordOnly) {
  TDataCursor& Cursor = OpenDocs();
  const std::int32_t First = Insert(Cursor, 1, Text(50));
  const std::int32_t Second = Insert(Cursor, 2, Text(60));
  std::vector<std::uint8_t> A = StoredImage(Cursor, First);
  std::vector<std::uint8_t> B = StoredImage(Cursor, Second);
  SetBlob(Cursor, A.data(), dMemo, Text(70, "a"));
  SetBlob(Cursor, B.data(), dMemo, Text(80, "b"));
  TDataTable& Table = *Cursor.GetTable();
  Table.WriteLockTable();
  const auto Error = ErrorOf([&] { Cursor.FlushBlobBuffers(); });
  Table.WriteUnlockTable();
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_MEMOCORRUPT);
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  EXPECT_EQ(Read(Cursor, First, dMemo), Text(50));
  EXPECT_EQ(Read(Cursor, Second, dMemo), Text(60));
}

TEST_F(BlobSharingTest, APostTriedAgainAfterItsChangesWereTakenBackWritesTheBlobsAgain) {
  TDataCursor& Cursor = OpenDocs();
  const TBytes Old = Noise(DocsBlockData, 1);
  const std::int32_t Number = Insert(Cursor, 1, Old);
  std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  const TBytes New = Noise(3 * DocsBlockData, 2);
  SetBlob(Cursor, Image.data(), dMemo, New);

  // The first try writes the chain, then fails: the table drops what it
  // had not written out.
  TDataTable& Table = *Cursor.GetTable();
  Table.WriteLockTable();
  std::vector<std::uint8_t> Stored = Image;
  WriteBlobs(Cursor, Stored.data());
  Table.FreeBuffers({.RereadHeaders = true});
  Table.WriteUnlockTable();

  // The second try finds the chain gone, writes it again and succeeds.
  Table.WriteLockTable();
  Stored = Image;
  WriteBlobs(Cursor, Stored.data());
  WriteBack(Cursor, Number, Stored.data());
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  Publish(Table);
  EXPECT_EQ(Read(Cursor, Number, dMemo), New);
  // A later post of another value keeps what this one wrote.
  Update(Cursor, Number, dMemo, Old);
  EXPECT_EQ(Read(Cursor, Number, dMemo), Old);
  const std::vector<std::int32_t> Blocks =
      Chain(Cursor, FirstBlock(StoredImage(Cursor, Number), dMemo));
  const std::set<std::int32_t> Free = FreeBlocks(Cursor);
  for (const std::int32_t Block : Blocks) EXPECT_FALSE(Free.count(Block)) << Block;
}

TEST_F(BlobSharingTest, ACancelledEditFreesTheUnchangedAndInternalBlobs) {
  TDataCursor& Cursor = OpenDocs();
  const std::int32_t Number = Insert(Cursor, 1, Text(50), Text(90));
  std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  Cursor.OpenBlob(dMemo, Image.data(), {.Mode = TBlobOpenMode::ReadWrite});
  SetBlob(Cursor, Image.data(), dPhoto, Text(10));
  Cursor.CancelAllBlobs(Image.data());
  EXPECT_EQ(FirstBlock(Image, dMemo), FirstBlock(StoredImage(Cursor, Number), dMemo))
      << "the unchanged memo is freed";
  EXPECT_TRUE(Cursor.ValidBlobHandle(dPhoto, Image.data(), Logical))
      << "the caller's changed photo stays open";
}

TEST_F(BlobSharingTest, TriggerCopiesAreSnapshotsFreedAgain) {
  TDataCursor& Cursor = OpenDocs();
  const std::int32_t Number = Insert(Cursor, 1, Text(50), Text(90));
  std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  const std::vector<std::uint8_t> Before = Image;
  Cursor.CreateBlobCopies(Image.data());
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 2);
  EXPECT_EQ(Cursor.GetBlobSize(dPhoto, Image.data(), Logical), 90);
  // A copy is never written back.
  TDataTable& Table = *Cursor.GetTable();
  Table.WriteLockTable();
  Cursor.UpdateBlobSignatures(Image.data(), TBlobFieldList::Physical);
  EXPECT_FALSE(Cursor.FlushBlobBuffers());
  Table.WriteUnlockTable();
  Cursor.FreeBlobCopies(Image.data(), Logical);
  EXPECT_EQ(Image, Before);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0);
}

}  // namespace
}  // namespace vorlex::testing
