// BLOB values of remote cursors against the server on loopback: the same
// script of writes, reads, truncations and record copies on a remote cursor
// and on a local one, over two tables made alike, must leave the same values
// in both tables; the server's buffers answer reads, writes and sizes of
// their own; a read larger than a reply frame is refused before anything
// is allocated.
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/remote/remote_blobs.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/byte_image.h"
#include "tests/engine/cursor/blobs/blobs_fixture.h"
#include "tests/engine/cursor/wire/server/server_cursor_fixture.h"

namespace vorlex::testing {
namespace {

// "Posts" with a memo and a photo compressed at level 6.
constexpr std::uint16_t nMemo = 5;
constexpr std::uint16_t nPhoto = 6;

class RemoteBlobTest : public ServerCursorTest {
 protected:
  void SetUp() override {
    ServerCursorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* Name : {"NotesL", "NotesR"}) {
      std::vector<TFieldDefinition> Fields = PostTableFields();
      TFieldDefinition Memo;
      Memo.Name = "Memo";
      Memo.DataType = VORLEX_TYPE_BLOB;
      Memo.SubType = VORLEX_SUBTYPE_MEMO;
      TFieldDefinition Photo = Memo;
      Photo.Name = "Photo";
      Photo.SubType = VORLEX_SUBTYPE_GRAPHIC;
      Photo.Compression = 6;
      Fields.push_back(Memo);
      Fields.push_back(Photo);
      CreatePostsTable(*LocalDatabase, Name, Fields);
    }
  }

  TDataCursor& OpenRemote(const TClient& C, const std::string& Name) {
    RemoteCursors.push_back(std::make_unique<TDataCursor>(C.Database, false));
    TDataCursor& Cursor = *RemoteCursors.back();
    Cursor.SetTableName(Name);
    Cursor.OpenCursor();
    Cursor.SetIndexName("ByCode");
    return Cursor;
  }
  void TearDown() override {
    RemoteCursors.clear();
    ServerCursorTest::TearDown();
  }

  // Writes Value into field No of Buffer as a whole new value.
  static void PutValue(TDataCursor& Cursor, std::uint8_t* Buffer, std::uint16_t No,
                       const TBytes& Value) {
    Cursor.OpenBlob(No, Buffer, {.Mode = TBlobOpenMode::ReadWrite});
    Cursor.TruncateBlob(No, Buffer, 0, TBlobFieldList::Logical);
    Cursor.PutBlob(No, Buffer, 0, Value.data(), static_cast<std::int32_t>(Value.size()),
                   TBlobFieldList::Logical);
  }

  // Field No of Buffer read whole.
  static std::string ValueOf(TDataCursor& Cursor, std::uint8_t* Buffer, std::uint16_t No) {
    const std::int32_t Size = Cursor.OpenBlob(No, Buffer, {});
    std::string Value(static_cast<std::size_t>(Size), '\0');
    EXPECT_EQ(Cursor.GetBlob(No, Buffer, 0, Value.data(), Size, TBlobFieldList::Logical), Size);
    Cursor.FreeBlob(No, Buffer, TBlobFieldList::Logical);
    return Value;
  }

  // A value as its length and digest, readable in a failure.
  static std::string Digest(const std::string& Value) {
    std::uint32_t Hash = 2166136261u;
    for (const char Byte : Value) Hash = (Hash ^ static_cast<std::uint8_t>(Byte)) * 16777619u;
    return std::to_string(Value.size()) + ":" + std::to_string(Hash);
  }

  // Every row by code: code, name, whether each BLOB is NULL, both values.
  static std::vector<std::string> Rows(TDataCursor& Cursor) {
    std::vector<std::string> Rows;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      const TRow Row = PostingTest::ReadOf(Cursor, Buffer.data());
      bool MemoNull = false;
      bool PhotoNull = false;
      std::int32_t Ignored = 0;
      Cursor.GetField(nMemo, Buffer.data(), &Ignored, MemoNull);
      Cursor.GetField(nPhoto, Buffer.data(), &Ignored, PhotoNull);
      Rows.push_back(std::to_string(Row.Code) + " " + Row.Name + " " + (MemoNull ? "-" : "m") +
                     (PhotoNull ? "-" : "p") + " " + Digest(ValueOf(Cursor, Buffer.data(), nMemo)) +
                     " " + Digest(ValueOf(Cursor, Buffer.data(), nPhoto)));
    }
    return Rows;
  }

  // The script both cursors run: appends with values (one compressing
  // well, one not), an edit writing into the middle and past the end and
  // cutting the photo, a copy of a record appended with a new code, a
  // value emptied. Answers what the cursor saw on the way.
  static std::vector<std::string> Script(TDataCursor& Cursor) {
    std::vector<std::string> Seen;
    for (std::int32_t Code : {10, 20, 30}) {
      std::vector<std::uint8_t> Row = PostingTest::RowOf(Cursor, Code, "n" + std::to_string(Code));
      PutValue(Cursor, Row.data(), nMemo, Text(700u * static_cast<unsigned>(Code), "time sheet "));
      // The second photo compresses well, the others hardly.
      PutValue(Cursor, Row.data(), nPhoto,
               Code == 20 ? Text(5000, "photo ") : Noise(static_cast<std::size_t>(Code) * 37, 7u));
      Cursor.AppendRecord(Row.data());
      // The caller's own values stay open after the post.
      Seen.push_back("open " + std::to_string(Cursor.Blobs().GetOpenBlobCount()));
      Cursor.FreeAllBlobs(TBlobsToFree::All);
    }
    std::vector<std::uint8_t> Edit(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    EXPECT_EQ(Cursor.GetNextRecord(Edit.data()), 0);
    EXPECT_EQ(Cursor.GetCurrentRecord(Edit.data(), true), 0);
    Seen.push_back("memo " + std::to_string(Cursor.OpenBlob(nMemo, Edit.data(),
                                                            {.Mode = TBlobOpenMode::ReadWrite})));
    const TBytes Patch = Text(10, "0123456789");
    Cursor.PutBlob(nMemo, Edit.data(), 100, Patch.data(), 10, TBlobFieldList::Logical);
    Cursor.PutBlob(nMemo, Edit.data(), 7050, Patch.data(), 10, TBlobFieldList::Logical);
    Seen.push_back("grown " +
                   std::to_string(Cursor.GetBlobSize(nMemo, Edit.data(), TBlobFieldList::Logical)));
    // Opened twice: one buffer, two uses.
    Cursor.OpenBlob(nPhoto, Edit.data(), {.Mode = TBlobOpenMode::ReadWrite});
    Cursor.OpenBlob(nPhoto, Edit.data(), {.Mode = TBlobOpenMode::ReadWrite});
    Seen.push_back("open " + std::to_string(Cursor.Blobs().GetOpenBlobCount()));
    Cursor.TruncateBlob(nPhoto, Edit.data(), 100, TBlobFieldList::Logical);
    char Tail[50] = {};
    Seen.push_back("tail " + std::to_string(Cursor.GetBlob(nPhoto, Edit.data(), 90, Tail, 50,
                                                           TBlobFieldList::Logical)));
    Cursor.ModifyRecord(Edit.data());
    Cursor.FreeBlob(nPhoto, Edit.data(), TBlobFieldList::Logical);
    Seen.push_back("still " + std::to_string(Cursor.ValidBlobHandle(nPhoto, Edit.data(),
                                                                    TBlobFieldList::Logical)));
    Cursor.FreeAllBlobs(TBlobsToFree::All);

    // A copy of the second record with its values, posted as a new one.
    EXPECT_EQ(Cursor.GetNextRecord(nullptr), 0);
    std::vector<std::uint8_t> Copy(Cursor.GetRecordSize());
    EXPECT_EQ(Cursor.CloneCurrentRecord(Copy.data()), 0);
    Seen.push_back("copies " + std::to_string(Cursor.Blobs().GetOpenBlobCount()));
    const std::int32_t NewCode = 25;
    Cursor.PutField(pCode, Copy.data(), &NewCode, false, false);
    Cursor.AppendRecord(Copy.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);

    // The third record's memo emptied: its chain goes, the field is NULL.
    Cursor.SetToEnd();
    EXPECT_EQ(Cursor.GetPriorRecord(Edit.data()), 0);
    EXPECT_EQ(Cursor.GetCurrentRecord(Edit.data(), true), 0);
    Cursor.OpenBlob(nMemo, Edit.data(), {.Mode = TBlobOpenMode::ReadWrite});
    Cursor.TruncateBlob(nMemo, Edit.data(), 0, TBlobFieldList::Logical);
    Cursor.ModifyRecord(Edit.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
    Seen.push_back("end " + std::to_string(Cursor.Blobs().GetOpenBlobCount()));
    return Seen;
  }

  // Field No of Record as the record holds it: NULL flag, first block and
  // signature.
  static std::string Reference(TDataCursor& Cursor, const std::uint8_t* Record, std::uint16_t No) {
    const TFieldDefinition& Field = *Cursor.GetFieldDefinitionByPos(No);
    return std::to_string(Record[Field.Offset]) + "/" +
           std::to_string(GetImageInt32(Record, Field.Offset + 1)) + "/" +
           std::to_string(GetImageInt32(Record, Field.Offset + 5));
  }

  // Edits that keep the caller's values open, each value freed after the
  // post: what the freed fields name (a new chain, the same chain, none).
  // Answers the reference each free left, in order.
  static std::vector<std::string> PostAndFree(TDataCursor& Cursor) {
    std::vector<std::string> Left;
    const auto Free = [&](std::uint8_t* Record) {
      for (const std::uint16_t No : {nMemo, nPhoto}) {
        if (!Cursor.ValidBlobHandle(No, Record, TBlobFieldList::Logical)) continue;
        Cursor.FreeBlob(No, Record, TBlobFieldList::Logical);
        Left.push_back(Reference(Cursor, Record, No));
      }
    };
    // Two records with a memo and no photo.
    for (const std::int32_t Code : {10, 20}) {
      std::vector<std::uint8_t> Row = PostingTest::RowOf(Cursor, Code, "n" + std::to_string(Code));
      PutValue(Cursor, Row.data(), nMemo, Text(900u * static_cast<unsigned>(Code), "entry "));
      Cursor.AppendRecord(Row.data());
      Cursor.FreeAllBlobs(TBlobsToFree::All);
    }
    std::vector<std::uint8_t> Edit(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    EXPECT_EQ(Cursor.GetNextRecord(Edit.data()), 0);
    // The memo grown (its chain kept and lengthened), the empty photo given
    // a value (a new chain).
    EXPECT_EQ(Cursor.GetCurrentRecord(Edit.data(), true), 0);
    PutValue(Cursor, Edit.data(), nMemo, Text(20000, "longer "));
    PutValue(Cursor, Edit.data(), nPhoto, Noise(3000, 5u));
    Cursor.ModifyRecord(Edit.data());
    Free(Edit.data());
    // Both emptied: their chains go.
    EXPECT_EQ(Cursor.GetCurrentRecord(Edit.data(), true), 0);
    PutValue(Cursor, Edit.data(), nMemo, {});
    PutValue(Cursor, Edit.data(), nPhoto, {});
    Cursor.ModifyRecord(Edit.data());
    Free(Edit.data());
    // A value given again after an edit that left the position alone.
    EXPECT_EQ(Cursor.GetCurrentRecord(Edit.data(), true), 0);
    PutValue(Cursor, Edit.data(), nMemo, Text(600, "again "));
    Cursor.ModifyRecord(Edit.data(), {.Reposition = false});
    Free(Edit.data());
    Left.push_back("open " + std::to_string(Cursor.Blobs().GetOpenBlobCount()));
    return Left;
  }

  std::vector<std::unique_ptr<TDataCursor>> RemoteCursors;
};

TEST_F(RemoteBlobTest, RemoteWritesReadsAndCopiesLeaveWhatALocalCursorLeaves) {
  TDataCursor& Near = OpenLocal("NotesL");
  Near.SetIndexName("ByCode");
  const std::vector<std::string> LocalSeen = Script(Near);
  const TClient C = Client();
  TDataCursor& Remote = OpenRemote(C, "NotesR");
  const std::vector<std::string> RemoteSeen = Script(Remote);
  EXPECT_EQ(RemoteSeen, LocalSeen);
  EXPECT_EQ(LocalSeen[3], "memo 7000");
  EXPECT_EQ(LocalSeen[4], "grown 7060");
  EXPECT_EQ(LocalSeen[6], "tail 10");

  // What each table holds, read locally, and what the remote cursor reads
  // back through the server.
  const std::vector<std::string> Stored = Rows(Near);
  ASSERT_EQ(Stored.size(), 4u);
  TDataCursor& Check = OpenLocal("NotesR");
  Check.SetIndexName("ByCode");
  EXPECT_EQ(Rows(Check), Stored);
  EXPECT_EQ(Rows(Remote), Stored);
  EXPECT_EQ(Remote.Blobs().GetOpenBlobCount(), 0);
  // The emptied memo lost its value and its NULL flag.
  EXPECT_EQ(Stored[3].substr(0, 10), "30 n30 -p ");
  // The compressed photo takes its compressed length in the file: the two
  // BLOB files are alike, block for block.
  EXPECT_EQ(Check.GetTableSize(), Near.GetTableSize());
}

TEST_F(RemoteBlobTest, TheServersBufferAnswersOnItsOwnAndIsGoneAfterTheFree) {
  TDataCursor& Near = OpenLocal("NotesR");
  std::vector<std::uint8_t> Row = PostingTest::RowOf(Near, 10, "n10");
  const TBytes Memo = Text(5000, "remote ");
  PutValue(Near, Row.data(), nMemo, Memo);
  Near.AppendRecord(Row.data());
  Near.FreeAllBlobs(TBlobsToFree::All);

  const TClient C = Client();
  TDataCursor& Remote = OpenRemote(C, "NotesR");
  std::vector<std::uint8_t> Image(Remote.GetRecordSize());
  Remote.SetToBegin();
  ASSERT_EQ(Remote.GetNextRecord(Image.data()), 0);
  TRemoteBlobRequests& Server = RemoteBlobRequests(Remote);
  std::vector<char> Value;
  Server.OpenBlob(Remote, nMemo, Image.data(),
                  {.Mode = static_cast<std::uint8_t>(TBlobOpenMode::ReadWrite)}, Value);
  EXPECT_EQ(Value, Memo);
  EXPECT_EQ(Server.GetBlobSize(Remote, nMemo, Image.data(), false), 5000);
  char Part[20] = {};
  EXPECT_EQ(Server.GetBlob(Remote, nMemo, Image.data(), 4990, Part, 20, false), 10);
  EXPECT_EQ(std::string(Part, 10), std::string(Memo.begin() + 4990, Memo.end()));
  Server.PutBlob(Remote, nMemo, Image.data(), 6000, "abc", 3, false);
  EXPECT_EQ(Server.GetBlobSize(Remote, nMemo, Image.data(), false), 6003);
  Server.TruncateBlob(Remote, nMemo, Image.data(), 4, false);
  EXPECT_EQ(Server.GetBlobSize(Remote, nMemo, Image.data(), false), 4);

  // Sizes a request may not make the server hold: a read past the frame
  // limit, a growth by more than a frame.
  std::vector<char> Room(16);
  for (const std::int32_t Length : {0x7FFFFFFF, 300 << 20}) {
    try {
      Server.GetBlob(Remote, nMemo, Image.data(), 0, Room.data(), Length, false);
      ADD_FAILURE() << Length;
    } catch (const EVORLEXEngineError& E) {
      EXPECT_EQ(E.ErrorCode, VORLEX_REMOTEINVREQUEST) << Length;
    }
  }
  try {
    Server.TruncateBlob(Remote, nMemo, Image.data(), 0x7FFFFFF0, false);
    ADD_FAILURE();
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_REMOTEINVREQUEST);
  }
  EXPECT_EQ(Server.GetBlobSize(Remote, nMemo, Image.data(), false), 4);

  Server.FreeBlob(Remote, nMemo, Image.data(), false);
  try {
    Server.GetBlobSize(Remote, nMemo, Image.data(), false);
    ADD_FAILURE();
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_INVALIDBLOBHANDLE);
  }
  // Nothing was posted: the table keeps its value.
  ASSERT_EQ(Remote.GetCurrentRecord(Image.data()), 0);
  EXPECT_EQ(ValueOf(Remote, Image.data(), nMemo), std::string(Memo.begin(), Memo.end()));
}

TEST_F(RemoteBlobTest, AValueFreedAfterAPostNamesWhatALocalPostLeaves) {
  TDataCursor& Near = OpenLocal("NotesL");
  Near.SetIndexName("ByCode");
  const std::vector<std::string> LocalLeft = PostAndFree(Near);
  const TClient C = Client();
  TDataCursor& Remote = OpenRemote(C, "NotesR");
  EXPECT_EQ(PostAndFree(Remote), LocalLeft);
  // The local answers themselves: new chains are named, emptied fields
  // name none.
  ASSERT_EQ(LocalLeft.size(), 6u);
  EXPECT_NE(LocalLeft[1].substr(0, 4), "0/0/");
  EXPECT_EQ(LocalLeft[2].substr(0, 4), "0/0/");
  EXPECT_EQ(LocalLeft[3].substr(0, 4), "0/0/");
  EXPECT_NE(LocalLeft[4].substr(0, 4), "0/0/");
  EXPECT_EQ(LocalLeft.back(), "open 0");
  TDataCursor& Check = OpenLocal("NotesR");
  Check.SetIndexName("ByCode");
  EXPECT_EQ(Rows(Check), Rows(Near));
}

}  // namespace
}  // namespace vorlex::testing
