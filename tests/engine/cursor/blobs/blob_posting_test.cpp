// BLOBs through the cursor's own posts: values written by inserts and
// updates, chains freed by deletes and reused by the next inserts, and an
// optimistic update refused when another process changed a BLOB of the
// record since the edit began.
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/blobs/blobs_fixture.h"

namespace vorlex::testing {
namespace {

// Drives BLOB values through a full edit: a record buffer is filled or fetched, SetBlob changes
// values in open buffers, and AppendRecord or ModifyRecord writes them with the record. The BLOBs
// must stay open until the post, because the record buffer holds only handles; FreeAllBlobs comes
// after it. The results are then read from the stored image and the chains, not from the buffer
// that was posted. For the conflict test a second process makes its own edit of the same record
// between the start of the first edit and its post.
constexpr TBlobFieldList Logical = TBlobFieldList::Logical;

class BlobPostingTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs();
  }

  // A new record posted with these values.
  static void Append(TDataCursor& Cursor, std::int32_t ID, const TBytes& Memo,
                     const TBytes& Photo) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.PutField(dID, Buffer.data(), &ID, false, false);
    // An empty value is skipped, so the field stays NULL in the zero-filled buffer and is never
    // opened.
    if (!Memo.empty()) SetBlob(Cursor, Buffer.data(), dMemo, Memo);
    if (!Photo.empty()) SetBlob(Cursor, Buffer.data(), dPhoto, Photo);
    Cursor.AppendRecord(Buffer.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
  }

  // The first record, its edit begun.
  static std::vector<std::uint8_t> Edit(TDataCursor& Cursor) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    // GetNextRecord after SetToBegin reaches the first record; reading it again as the current
    // record, with true, is what begins the edit.
    Cursor.SetToBegin();
    EXPECT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    EXPECT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
    return Buffer;
  }

  // Body gets a cursor made in the other process, closed before the result comes back. When this
  // returns, the other process is done with its change.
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

TEST_F(BlobPostingTest, PostedValuesReadBackAndDeletesFreeEveryBlock) {
  TDataCursor& Cursor = OpenDocs();
  std::set<std::int32_t> Used;
  for (int i = 0; i < 4; ++i) Append(Cursor, i, Noise(3 * DocsBlockData + i, i), Text(4000));
  // Record numbers start at 1 while i started at 0, hence the Number - 1 in the expected size and
  // seed.
  for (std::int32_t Number = 1; Number <= 4; ++Number) {
    EXPECT_EQ(Read(Cursor, Number, dMemo), Noise(3 * DocsBlockData + Number - 1, Number - 1));
    EXPECT_EQ(Read(Cursor, Number, dPhoto), Text(4000));
    const std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
    for (const std::uint16_t Field : {dMemo, dPhoto})
      for (const std::int32_t Block : Chain(Cursor, FirstBlock(Image, Field))) Used.insert(Block);
  }
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0);

  // An update through the post: a longer memo, the photo emptied.
  std::vector<std::uint8_t> Buffer = Edit(Cursor);
  const std::int32_t Number = TCursorRecords::GetRecordNo(Buffer.data());
  SetBlob(Cursor, Buffer.data(), dMemo, Noise(6 * DocsBlockData, 77));
  // Unlike Append, this sets an empty value on purpose: the post must then free the photo's chain
  // and store block number 0 and a NULL flag.
  SetBlob(Cursor, Buffer.data(), dPhoto, {});
  Cursor.ModifyRecord(Buffer.data());
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  EXPECT_EQ(Read(Cursor, Number, dMemo), Noise(6 * DocsBlockData, 77));
  const std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  EXPECT_EQ(FirstBlock(Image, dPhoto), 0);
  EXPECT_EQ(Image[FieldOffset(dPhoto)], 0);
  // The longer memo may bring in new blocks. Used is a set, so blocks kept from the old chain
  // count once, and those of the emptied photo are already in it.
  for (const std::int32_t Block : Chain(Cursor, FirstBlock(Image, dMemo))) Used.insert(Block);

  const std::int64_t FileSize = Cursor.GetTable()->GetBlobFileSize();
  for (int i = 0; i < 4; ++i) {
    // Each delete removes the first record, so every pass starts again from the beginning.
    Cursor.SetToBegin();
    ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    Cursor.DeleteRecord(Buffer.data());
  }
  EXPECT_EQ(Cursor.GetTotalRecordCount(), 0);
  EXPECT_EQ(FreeBlocks(Cursor), Used) << "every block of every chain is on the free chain";
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0);

  // The file need not grow: the first round's memos took 3 + 4 + 4 + 4 = 15 blocks, these take 12,
  // and the photos are the same.
  for (int i = 0; i < 4; ++i) Append(Cursor, 10 + i, Noise(3 * DocsBlockData, 20 + i), Text(4000));
  EXPECT_EQ(Cursor.GetTable()->GetBlobFileSize(), FileSize) << "the next writes reuse the blocks";
}

TEST_F(BlobPostingTest, AnUpdateOverAnotherProcessesBlobChangeIsRefused) {
  Session->SetLockProtocol(1);  // optimistic: the edit takes no lock
  TDataCursor& Cursor = OpenDocs();
  const TBytes Original = Noise(2 * DocsBlockData, 1);
  Append(Cursor, 1, Original, {});
  // Mine holds the record as it was before the other process writes, and its memo change stays in
  // the open buffer until the post.
  std::vector<std::uint8_t> Mine = Edit(Cursor);
  SetBlob(Cursor, Mine.data(), dMemo, Text(500, "mine "));

  const TBytes Theirs = Noise(4 * DocsBlockData, 2);
  ASSERT_TRUE(InOtherProcess([&](TDataCursor& Other) {
    std::vector<std::uint8_t> Buffer = Edit(Other);
    SetBlob(Other, Buffer.data(), dMemo, Theirs);
    Other.ModifyRecord(Buffer.data());
    return true;
  }));

  const auto Error = ErrorOf([&] { Cursor.ModifyRecord(Mine.data()); });
  ASSERT_TRUE(Error) << "the record hash leaves BLOBs out; the signature check does not";
  EXPECT_EQ(Error->ErrorCode, VORLEX_KEYORRECDELETED);
  // The refused post leaves the changed memo open; it is dropped here so that the read below
  // starts from the stored record.
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  const std::int32_t Number = 1;
  EXPECT_EQ(Read(Cursor, Number, dMemo), Theirs) << "the other process's value is intact";
  const std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  const std::vector<std::int32_t> Blocks = Chain(Cursor, FirstBlock(Image, dMemo));
  const std::set<std::int32_t> Free = FreeBlocks(Cursor);
  // A block both in the chain and free would be given to a later write, which would destroy the
  // other process's value.
  for (const std::int32_t Block : Blocks) EXPECT_FALSE(Free.count(Block)) << Block;

  // Begun again, the edit goes through.
  Mine = Edit(Cursor);
  SetBlob(Cursor, Mine.data(), dMemo, Text(500, "mine "));
  Cursor.ModifyRecord(Mine.data());
  Cursor.FreeAllBlobs(TBlobsToFree::All);
  EXPECT_EQ(Read(Cursor, Number, dMemo), Text(500, "mine "));
}

}  // namespace
}  // namespace vorlex::testing
