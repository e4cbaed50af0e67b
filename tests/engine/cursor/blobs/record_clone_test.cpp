// Copies of the current record: values copied, autoincrement fields left for
// the new record to number, and every BLOB a value of the copy's own.
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/blobs/blobs_fixture.h"

namespace vorlex::testing {
namespace {

// Checks CloneCurrentRecord first without a current record and then on a record with two BLOBs. In
// the second case the copy is inspected in memory, its memo is replaced, and InsertImage stores it
// as a new record. The original's image and memo chain are captured beforehand, so that any
// sharing between the two records would show up as a difference.
constexpr TBlobFieldList Logical = TBlobFieldList::Logical;

class RecordCloneTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs();
  }
};

TEST_F(RecordCloneTest, WithoutACurrentRecordThereIsNothingToCopy) {
  TDataCursor& Cursor = OpenDocs();
  // Filled with 0xAB so that the zeros expected below can come from nothing but the call itself.
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0xAB);
  EXPECT_EQ(Cursor.CloneCurrentRecord(Buffer.data()), VORLEX_NOCURRREC);
  EXPECT_EQ(Buffer, std::vector<std::uint8_t>(Cursor.GetRecordSize(), 0)) << "cleared";
  EXPECT_EQ(Cursor.CloneCurrentRecord(nullptr), VORLEX_NOCURRREC);
}

TEST_F(RecordCloneTest, ACopyHasNoSerialAndBlobsOfItsOwn) {
  TDataCursor& Cursor = OpenDocs();
  // 443 bytes, three more than four blocks of 110 data bytes hold, so the value has to span
  // several blocks.
  const TBytes Memo = Noise(4 * DocsBlockData + 3, 5);
  const TBytes Photo = Text(3000);
  const std::int32_t Original = Insert(Cursor, 7, Memo, Photo, 21);
  const std::vector<std::uint8_t> OriginalImage = StoredImage(Cursor, Original);
  const std::vector<std::int32_t> OriginalChain = Chain(Cursor, FirstBlock(OriginalImage, dMemo));
  Cursor.SetToBegin();
  // Makes the inserted record the current one, which the clone needs; no buffer is passed because
  // just the position matters.
  ASSERT_EQ(Cursor.GetNextRecord(nullptr), 0);

  std::vector<std::uint8_t> Copy(Cursor.GetRecordSize());
  ASSERT_EQ(Cursor.CloneCurrentRecord(Copy.data()), 0);
  std::int32_t Value = 0;
  bool IsNull = true;
  Cursor.GetField(dID, Copy.data(), &Value, IsNull);
  EXPECT_FALSE(IsNull);
  EXPECT_EQ(Value, 7);
  Cursor.GetField(dCount, Copy.data(), &Value, IsNull);
  EXPECT_EQ(Value, 21);
  Cursor.GetField(dSerial, Copy.data(), &Value, IsNull);
  EXPECT_TRUE(IsNull) << "the autoincrement field is left NULL";
  EXPECT_EQ(TCursorRecords::GetRecordID(Copy.data()), 0) << "the header is the new record's";

  for (const auto& [Field, Bytes] : {std::pair{dMemo, Memo}, std::pair{dPhoto, Photo}}) {
    ASSERT_TRUE(Cursor.ValidBlobHandle(Field, Copy.data(), Logical));
    TBytes Read(Bytes.size());
    EXPECT_EQ(Cursor.GetBlob(Field, Copy.data(), 0, Read.data(),
                             static_cast<std::int32_t>(Read.size()), Logical),
              static_cast<std::int32_t>(Bytes.size()));
    EXPECT_EQ(Read, Bytes);
    const TBlobBuffer* Buffer = Cursor.Blobs().FindBlobBuffer(Field, Copy.data(), Logical);
    EXPECT_EQ(Buffer->FirstBlock, 0) << "no chain of its own yet";
    EXPECT_EQ(Buffer->OpenMode, BlobOpenReadWrite);
  }

  // The copy's memo changed and stored as a new record.
  const TBytes Changed = Text(9 * DocsBlockData, "copy ");
  // Emptied first, so the new value replaces the old one whole; a put alone overwrites from offset
  // 0 and would keep the tail of a longer memo.
  Cursor.TruncateBlob(dMemo, Copy.data(), 0, Logical);
  Cursor.PutBlob(dMemo, Copy.data(), 0, Changed.data(), static_cast<std::int32_t>(Changed.size()),
                 Logical);
  // Writes both BLOBs still open in Copy, the untouched photo included, which is how the photo
  // gets its own chain. It also frees them, so later reads go through the stored image.
  const std::int32_t Cloned = InsertImage(Cursor, Copy.data());

  EXPECT_EQ(StoredImage(Cursor, Original), OriginalImage) << "the original record is unchanged";
  EXPECT_EQ(Chain(Cursor, FirstBlock(OriginalImage, dMemo)), OriginalChain);
  EXPECT_EQ(Read(Cursor, Original, dMemo), Memo);
  EXPECT_EQ(Read(Cursor, Cloned, dMemo), Changed);
  EXPECT_EQ(Read(Cursor, Cloned, dPhoto), Photo);
  const std::vector<std::uint8_t> ClonedImage = StoredImage(Cursor, Cloned);
  EXPECT_NE(FirstBlock(ClonedImage, dPhoto), FirstBlock(OriginalImage, dPhoto))
      << "even the unchanged photo has a chain of its own";
}

}  // namespace
}  // namespace vorlex::testing
