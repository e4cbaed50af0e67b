// Record blocks on a local cursor: the six block reads against the walk of
// the same index, the refresh over records changed and gone, the three
// block writes with their entry statuses, and block writes of many records
// with BLOBs, which must hold no BLOB buffer once each is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/record_blocks.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/posting/posting_fixture.h"

namespace vorlex::testing {
namespace {

class RecordBlocksTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    MakePosts();
    Writer = &OpenPosts();
    // Codes 10, 20, ... 100 in the order of ByCode.
    for (int Code = 100; Code >= 10; Code -= 10) {
      std::vector<std::uint8_t> Buffer = Row(*Writer, Code, "n" + std::to_string(Code));
      Writer->AppendRecord(Buffer.data());
    }
    Cursor = &OpenPosts();
    Cursor->SetIndexName("ByCode");
  }

  // A block of Count entries for Cursor.
  struct TBlock {
    std::vector<std::uint8_t> Records;
    std::vector<char> Bookmarks;
    std::int32_t Count = 0;
  };
  TBlock Block(std::int32_t Count) {
    return {std::vector<std::uint8_t>(std::size_t(Count) * Cursor->GetRecordSize()),
            std::vector<char>(std::size_t(Count) * Cursor->GetBookmarkSize()), Count};
  }
  std::int32_t CodeAt(const TBlock& B, int Entry) {
    return Read(*Cursor, B.Records.data() + std::size_t(Entry) * Cursor->GetRecordSize()).Code;
  }
  std::vector<std::int32_t> Codes(const TBlock& B) {
    std::vector<std::int32_t> Result;
    for (int Entry = 0; Entry < B.Count; ++Entry) Result.push_back(CodeAt(B, Entry));
    return Result;
  }
  const char* BookmarkAt(const TBlock& B, int Entry) {
    return B.Bookmarks.data() + std::size_t(Entry) * Cursor->GetBookmarkSize();
  }
  std::uint8_t StatusAt(const TBlock& B, int Entry) {
    return B.Records[std::size_t(Entry) * Cursor->GetRecordSize()];
  }
  std::int32_t CodeInEntry(const TBlock& B, int Entry) {
    std::int32_t Code = 0;
    std::memcpy(&Code, B.Records.data() + std::size_t(Entry) * Cursor->GetRecordSize() + 1, 4);
    return Code;
  }

  TDataCursor* Writer = nullptr;
  TDataCursor* Cursor = nullptr;
};

using Codes_ = std::vector<std::int32_t>;

TEST_F(RecordBlocksTest, ReadsFollowTheIndexAndStopAtItsEnds) {
  TBlock B = Block(4);
  EXPECT_EQ(Cursor->ReadFirstRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data()), 0);
  EXPECT_EQ(Codes(B), (Codes_{10, 20, 30, 40}));
  B.Count = 4;
  EXPECT_EQ(Cursor->ReadNextRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data()), 0);
  EXPECT_EQ(Codes(B), (Codes_{50, 60, 70, 80}));
  B.Count = 4;
  EXPECT_EQ(Cursor->ReadNextRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data()), VORLEX_EOF);
  EXPECT_EQ(Codes(B), (Codes_{90, 100}));

  B.Count = 3;
  EXPECT_EQ(Cursor->ReadLastRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data()), 0);
  EXPECT_EQ(Codes(B), (Codes_{80, 90, 100}));
  // From record 80 back: seven records, moved to the front of the block.
  TBlock P = Block(10);
  EXPECT_EQ(Cursor->ReadPriorRecordBlock(P.Count, P.Records.data(), P.Bookmarks.data()),
            VORLEX_BOF);
  EXPECT_EQ(Codes(P), (Codes_{10, 20, 30, 40, 50, 60, 70}));

  // The records after record number 3.
  B.Count = 2;
  EXPECT_EQ(Cursor->ReadAbsoluteRecordBlock(3, B.Count, B.Records.data(), B.Bookmarks.data()), 0);
  EXPECT_EQ(Codes(B), (Codes_{40, 50}));
}

TEST_F(RecordBlocksTest, BookmarkReadsStartAtTheOffsetAndMayReturn) {
  TBlock All = Block(10);
  Cursor->ReadFirstRecordBlock(All.Count, All.Records.data(), All.Bookmarks.data());
  const std::vector<char> Fifth(BookmarkAt(All, 4), BookmarkAt(All, 5));  // code 50
  struct TCase {
    std::int32_t Offset;
    Codes_ Expected;
  };
  for (const TCase& Case : {TCase{0, {50, 60}}, TCase{1, {60, 70}}, TCase{3, {80, 90}}}) {
    TBlock B = Block(2);
    EXPECT_EQ(Cursor->ReadBookmarkRecordBlock(Case.Offset, Fifth.data(), true, B.Count,
                                              B.Records.data(), B.Bookmarks.data()),
              0);
    EXPECT_EQ(Codes(B), Case.Expected) << "offset " << Case.Offset;
    std::vector<std::uint8_t> Here(Cursor->GetRecordSize());
    ASSERT_EQ(Cursor->GetCurrentRecord(Here.data(), false), 0);
    EXPECT_EQ(Read(*Cursor, Here.data()).Code, 50);
  }
  // A bookmark whose record went: nothing read, end of set.
  TDataCursor& Other = OpenPosts();
  Other.SetIndexName("ByCode");
  ASSERT_TRUE(Other.SetToBookmark(Fifth.data(), {}));
  std::vector<std::uint8_t> Doomed(Other.GetRecordSize());
  ASSERT_EQ(Other.GetCurrentRecord(Doomed.data(), false), 0);
  Other.DeleteRecord(Doomed.data());
  TBlock B = Block(2);
  EXPECT_EQ(Cursor->ReadBookmarkRecordBlock(0, Fifth.data(), false, B.Count, B.Records.data(),
                                            B.Bookmarks.data()),
            VORLEX_EOF);
  EXPECT_EQ(B.Count, 0);
}

TEST_F(RecordBlocksTest, RefreshMarksGoneRecordsAndGoesOn) {
  TBlock B = Block(3);
  Cursor->ReadFirstRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data());
  // Another cursor deletes code 20 and renames code 30.
  TDataCursor& Other = OpenPosts();
  Other.SetIndexName("ByCode");
  std::vector<std::uint8_t> Buffer(Other.GetRecordSize());
  ASSERT_TRUE(Other.SetToBookmark(BookmarkAt(B, 1), {}));
  ASSERT_EQ(Other.GetCurrentRecord(Buffer.data(), false), 0);
  Other.DeleteRecord(Buffer.data());
  ASSERT_TRUE(Other.SetToBookmark(BookmarkAt(B, 2), {}));
  ASSERT_EQ(Other.GetCurrentRecord(Buffer.data(), false), 0);
  ASSERT_EQ(Other.GetCurrentRecord(Buffer.data(), true), 0);
  Other.PutField(pName, Buffer.data(), "renamed", false, false);
  Other.ModifyRecord(Buffer.data());

  Cursor->RefreshRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data());
  EXPECT_EQ(StatusAt(B, 0), BlockEntryDone);
  EXPECT_EQ(CodeAt(B, 0), 10);
  EXPECT_EQ(StatusAt(B, 1), BlockEntryGone);
  EXPECT_EQ(CodeInEntry(B, 1), VORLEX_KEYORRECDELETED);
  EXPECT_EQ(StatusAt(B, 2), BlockEntryDone);
  EXPECT_EQ(Read(*Cursor, B.Records.data() + 2 * Cursor->GetRecordSize()).Name, "renamed");
}

TEST_F(RecordBlocksTest, WritesMarkEachEntry) {
  std::vector<std::uint8_t> Record(Cursor->GetRecordSize());
  std::vector<char> Bookmark(Cursor->GetBookmarkSize());
  Cursor->InitRecord(Record.data());
  const std::int32_t NewCode = 55;
  char Name[11] = "added";
  const TBlockFieldValue Values[] = {{true, reinterpret_cast<const std::uint8_t*>(&NewCode), 4},
                                     {true, reinterpret_cast<const std::uint8_t*>(Name), 11},
                                     {false, nullptr, 0},
                                     {false, nullptr, 0}};
  std::int32_t Count = 0;
  Cursor->AddRecordBlock(Count, Values, Record.data(), Bookmark.data());
  ASSERT_EQ(Count, 1);
  EXPECT_EQ(Record[0], BlockEntryDone);
  TBlock One = Block(1);
  ASSERT_EQ(Cursor->ReadBookmarkRecordBlock(0, Bookmark.data(), false, One.Count,
                                            One.Records.data(), One.Bookmarks.data()),
            0);
  EXPECT_EQ(Read(*Cursor, One.Records.data()).Name, "added");

  // A duplicate code fails with its error in the entry; the table keeps
  // one record of that code.
  std::vector<std::uint8_t> Twin(Cursor->GetRecordSize());
  Cursor->InitRecord(Twin.data());
  Cursor->AddRecordBlock(Count, Values, Twin.data(), Bookmark.data());
  EXPECT_EQ(Count, 0);
  EXPECT_EQ(Twin[0], BlockEntryFailed);
  std::int32_t Code = 0;
  std::memcpy(&Code, Twin.data() + 1, 4);
  EXPECT_EQ(Code, VORLEX_KEYVIOL);
  EXPECT_EQ(Contents().size(), 11u);

  // Update by the bookmark of the added record.
  char NewName[11] = "updated";
  const TBlockFieldValue Changed[] = {{true, reinterpret_cast<const std::uint8_t*>(&NewCode), 4},
                                      {true, reinterpret_cast<const std::uint8_t*>(NewName), 11},
                                      {false, nullptr, 0},
                                      {false, nullptr, 0}};
  Cursor->UpdateRecordBlock(Count, Changed, Record.data(), Bookmark.data());
  ASSERT_EQ(Count, 1) << "status " << int(Record[0]) << " code " << CodeInEntry({Record, {}, 1}, 0);
  EXPECT_EQ(Read(*Cursor, Record.data()).Name, "updated");

  // Delete two records, one of them twice: the second is gone.
  TBlock B = Block(3);
  Cursor->ReadFirstRecordBlock(B.Count, B.Records.data(), B.Bookmarks.data());
  std::memcpy(B.Records.data() + 2 * Cursor->GetRecordSize(), B.Records.data(),
              Cursor->GetRecordSize());
  std::memcpy(B.Bookmarks.data() + 2 * Cursor->GetBookmarkSize(), B.Bookmarks.data(),
              Cursor->GetBookmarkSize());
  std::int32_t Deleted = 0;
  Cursor->DeleteRecordBlock(3, Deleted, B.Records.data(), B.Bookmarks.data());
  EXPECT_EQ(Deleted, 2);
  EXPECT_EQ(StatusAt(B, 0), BlockEntryGone);
  EXPECT_EQ(StatusAt(B, 1), BlockEntryGone);
  EXPECT_EQ(StatusAt(B, 2), BlockEntryGone);
  EXPECT_EQ(CodeInEntry(B, 2), VORLEX_KEYORRECDELETED);
  EXPECT_EQ(Contents().size(), 9u);
}

// The note of each record of Cursor's table as a fresh cursor reads it, in
// the order of ByCode.
std::vector<std::string> NotesByCode(TDataCursor& Reader, std::uint16_t Field) {
  Reader.SetIndexName("ByCode");
  std::vector<std::string> Notes;
  std::vector<std::uint8_t> Record(Reader.GetRecordSize());
  Reader.SetToBegin();
  while (Reader.GetNextRecord(Record.data()) == 0) {
    const std::int32_t Size = Reader.OpenBlob(Field, Record.data(), {});
    std::string Note(static_cast<std::size_t>(Size), '\0');
    Reader.GetBlob(Field, Record.data(), 0, Note.data(), Size, TBlobFieldList::Logical);
    Reader.FreeBlob(Field, Record.data(), TBlobFieldList::Logical);
    Notes.push_back(Note);
  }
  return Notes;
}

// Each block write opens the BLOBs of its record; the post must let them go,
// or a server cursor serving such writes runs out of BLOB buffers after 128
// of them. Well past that many records are added and then updated, each
// with a note of its own, and every note reads back whole.
TEST_F(RecordBlocksTest, BlockWritesOfManyRecordsWithBlobsKeepNoBufferOpen) {
  std::vector<TFieldDefinition> Fields = PostTableFields();
  Fields.push_back(MakeColumn("Note", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO));
  CreatePostsTable(*Database, "Notes", Fields);
  const auto NoteField = static_cast<std::uint16_t>(Fields.size());
  TDataCursor& Notes = NewCursor("Notes");
  Notes.OpenCursor();
  Notes.SetIndexName("ByCode");
  constexpr int Records = 300;
  // A note longer than one BLOB block for some of the records.
  const auto NoteOf = [](int Code, const std::string& Mark) {
    return Mark + " " + std::to_string(Code) +
           std::string(static_cast<std::size_t>(Code % 7) * 150, 'x');
  };
  const auto Write = [&](bool Add, int Code, const std::string& Note, std::uint8_t* Record,
                         char* Bookmark) {
    // A string value fills its field's slot.
    char Name[11] = {};
    std::snprintf(Name, sizeof Name, "n%d", Code);
    const TBlockFieldValue Values[] = {
        {true, reinterpret_cast<const std::uint8_t*>(&Code), 4},
        {true, reinterpret_cast<const std::uint8_t*>(Name), sizeof Name},
        {false, nullptr, 0},
        {false, nullptr, 0},
        {true, reinterpret_cast<const std::uint8_t*>(Note.data()),
         static_cast<std::uint32_t>(Note.size())}};
    std::int32_t Count = 0;
    if (Add)
      Notes.AddRecordBlock(Count, Values, Record, Bookmark);
    else
      Notes.UpdateRecordBlock(Count, Values, Record, Bookmark);
    return Count;
  };
  std::vector<std::uint8_t> Record(Notes.GetRecordSize());
  std::vector<char> Bookmark(Notes.GetBookmarkSize());
  std::vector<std::string> Expected;
  for (int Code = 1; Code <= Records; ++Code) {
    Notes.InitRecord(Record.data());
    ASSERT_EQ(Write(true, Code, NoteOf(Code, "added"), Record.data(), Bookmark.data()), 1)
        << "code " << Code << ": " << CodeInEntry({Record, {}, 1}, 0);
    Expected.push_back(NoteOf(Code, "added"));
  }
  EXPECT_EQ(Notes.Blobs().GetOpenBlobCount(), 0);
  TDataCursor& Reader = NewCursor("Notes");
  Reader.OpenCursor();
  EXPECT_EQ(NotesByCode(Reader, NoteField), Expected);

  // Each record updated as a client does: from a block read of them all.
  const std::size_t RecordSize = Notes.GetRecordSize();
  const std::size_t BookmarkSize = Notes.GetBookmarkSize();
  std::vector<std::uint8_t> Block(Records * RecordSize);
  std::vector<char> Bookmarks(Records * BookmarkSize);
  std::int32_t Filled = Records;
  Notes.ReadFirstRecordBlock(Filled, Block.data(), Bookmarks.data());
  ASSERT_EQ(Filled, Records);
  for (int Code = 1; Code <= Records; ++Code) {
    const auto At = static_cast<std::size_t>(Code - 1);
    std::uint8_t* Entry = Block.data() + At * RecordSize;
    ASSERT_EQ(
        Write(false, Code, NoteOf(Code, "updated"), Entry, Bookmarks.data() + At * BookmarkSize), 1)
        << "code " << Code << ": " << CodeInEntry({{Entry, Entry + RecordSize}, {}, 1}, 0);
    Expected[At] = NoteOf(Code, "updated");
  }
  EXPECT_EQ(Notes.Blobs().GetOpenBlobCount(), 0);
  // A failed write (a code the table holds) lets its record's note go too.
  Notes.InitRecord(Record.data());
  EXPECT_EQ(Write(true, 1, "a twin", Record.data(), Bookmark.data()), 0);
  EXPECT_EQ(Notes.Blobs().GetOpenBlobCount(), 0);
  EXPECT_EQ(NotesByCode(Reader, NoteField), Expected);
}

}  // namespace
}  // namespace vorlex::testing
