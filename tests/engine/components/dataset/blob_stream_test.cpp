// BLOB streams of a dataset: reading, writing, seeking and sizing a memo in
// place, what a post keeps and a cancel drops, and a large value written in
// small pieces.

#include <memory>
#include <numeric>

#include "engine/components/dataset/vorlex_blob_stream.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {
namespace {

using BlobStreamTest = DataSetTest;

// Checks how streams opened on a memo or graphic field share the value being edited and when that
// value reaches the table. A stream lives in an inner block, so it is gone before Post or Cancel
// decides the fate of what it wrote. Results are then read through the field, through a new
// stream, or with ReadPeople, which bypasses the dataset. ReadAll rewinds first and leaves the
// position at the end, so later calls that depend on the position must set it themselves.
std::string ReadAll(TStream& Stream) {
  std::string Text(static_cast<std::size_t>(Stream.Size()), '\0');
  Stream.SetPosition(0);
  EXPECT_EQ(Stream.Read(Text.data(), static_cast<std::int64_t>(Text.size())),
            static_cast<std::int64_t>(Text.size()));
  return Text;
}

// Moves to the first row whose notes are NULL (no == false) or set.
void MoveToNotes(TDataSet& DataSet, bool Present) {
  // With Present true, a row whose IsNull() is false meets false != true and ends the walk there.
  // If no row fits, the loop runs to Eof without reporting it.
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
    if (DataSet.FieldByName("notes")->IsNull() != Present) return;
}

TEST_F(BlobStreamTest, ReadingANullValueAndWritingOutsideEditing) {
  auto DataSet = OpenDataSet();
  TField* Notes = DataSet->FieldByName("notes");
  MoveToNotes(*DataSet, false);
  ASSERT_TRUE(Notes->IsNull());
  // Reading needs no edit mode, and a NULL value opens as an empty stream instead of failing.
  auto Stream = DataSet->CreateBlobStream(Notes, bmRead);
  EXPECT_EQ(Stream->Size(), 0);
  char Byte = 0;
  EXPECT_EQ(Stream->Read(&Byte, 1), 0);
  Stream.reset();
  // The mode is checked when the stream is created, so a write outside editing fails before a byte
  // is accepted.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->CreateBlobStream(Notes, bmWrite); }),
            "Table is not in edit or insert mode");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->CreateBlobStream(Notes, bmReadWrite); }),
            "Table is not in edit or insert mode");
}

TEST_F(BlobStreamTest, AWriteStreamStartsEmptyAndItsValueLastsOnlyWhenPosted) {
  auto DataSet = OpenDataSet();
  TField* Notes = DataSet->FieldByName("notes");
  MoveToNotes(*DataSet, true);
  const std::int32_t ID = DataSet->FieldByName("id")->AsInteger();
  const std::string Old = Notes->AsString();
  ASSERT_FALSE(Old.empty());

  // Cancelled: the old value stays.
  DataSet->Edit();
  {
    auto Stream = DataSet->CreateBlobStream(Notes, bmWrite);
    // Opening for writing alone discards the old content at once, even though the field held text
    // a moment ago.
    EXPECT_EQ(Stream->Size(), 0);
    Stream->Write("0123456789", 10);
  }
  // The stream is closed by now, and its bytes already show in the field although nothing has been
  // posted.
  EXPECT_TRUE(DataSet->Modified());
  EXPECT_EQ(Notes->AsString(), "0123456789");
  DataSet->Cancel();
  EXPECT_EQ(Notes->AsString(), Old);
  // Refreshing after the cancel rules out that the old text was merely put back in the buffer
  // while the table had changed.
  DataSet->Refresh();
  EXPECT_EQ(Notes->AsString(), Old);

  // Posted: the new value is the table's.
  DataSet->Edit();
  {
    auto Stream = DataSet->CreateBlobStream(Notes, bmWrite);
    Stream->Write("0123456789", 10);
  }
  DataSet->Post();
  EXPECT_EQ(Notes->AsString(), "0123456789");
  for (const TPerson& Row : ReadPeople(Handle())) {
    if (Row.ID == ID) {
      EXPECT_EQ(Row.Notes, "0123456789");
    }
  }
}

TEST_F(BlobStreamTest, StreamsOfOneEditShareTheValueAndSeekPastItsEnd) {
  auto DataSet = OpenDataSet();
  TField* Notes = DataSet->FieldByName("notes");
  MoveToNotes(*DataSet, true);
  const std::string Old = Notes->AsString();
  DataSet->Edit();
  {
    auto First = DataSet->CreateBlobStream(Notes, bmReadWrite);
    // A read-write stream keeps the existing value, so seeking to the end first makes the write an
    // append rather than an overwrite.
    First->Seek(0, TSeekOrigin::soEnd);
    First->Write("!", 1);
  }
  {
    auto Second = DataSet->CreateBlobStream(Notes, bmReadWrite);
    EXPECT_EQ(ReadAll(*Second), Old + "!");
    // Past the end: reading gives nothing, writing extends (zeros between).
    EXPECT_EQ(Second->Seek(5, TSeekOrigin::soEnd), static_cast<std::int64_t>(Old.size()) + 6);
    // With Old of length S, the value is S + 1 bytes and the seek lands on S + 6. The read there
    // leaves the size alone; the one-byte write makes it S + 7, with five zero bytes before the
    // new character.
    char Byte = 0;
    EXPECT_EQ(Second->Read(&Byte, 1), 0);
    Second->Write("#", 1);
    EXPECT_EQ(Second->Size(), static_cast<std::int64_t>(Old.size()) + 7);
    // Cutting at the position, then sizing down and up.
    Second->SetPosition(3);
    // The cast is needed to reach Truncate, which takes no size and cuts at the current position,
    // here 3.
    static_cast<TVORLEXBlobStream&>(*Second).Truncate();
    EXPECT_EQ(Second->Size(), 3);
    Second->SetSize(2);
    EXPECT_EQ(ReadAll(*Second), Old.substr(0, 2));
    Second->SetSize(4);
    EXPECT_EQ(ReadAll(*Second), Old.substr(0, 2) + std::string(2, '\0'));
  }
  DataSet->Post();
  // The two zero bytes added by growing from 2 to 4 survive the post, so the text is not ended at
  // the first zero.
  EXPECT_EQ(Notes->AsString(), Old.substr(0, 2) + std::string(2, '\0'));
}

TEST_F(BlobStreamTest, SizingToTheCurrentSizeChangesNothing) {
  auto DataSet = OpenDataSet();
  TField* Notes = DataSet->FieldByName("notes");
  MoveToNotes(*DataSet, true);
  DataSet->Edit();
  {
    auto Stream = DataSet->CreateBlobStream(Notes, bmReadWrite);
    // Asking for the size it already has must not mark the record as changed.
    Stream->SetSize(Stream->Size());
  }
  EXPECT_FALSE(DataSet->Modified());
  DataSet->Cancel();
}

TEST_F(BlobStreamTest, AMebibyteWrittenInKibibytePiecesPostsAndReadsBack) {
  // 131 * 1024 is a multiple of 256, so without the I / 1024 term the pieces would be identical.
  // With it, byte 0 is 0 and byte 1024 is 1, and a lost or swapped neighbouring piece shows up.
  std::string Value(1 << 20, '\0');
  for (std::size_t I = 0; I < Value.size(); ++I)
    Value[I] = static_cast<char>((I * 131 + I / 1024) & 0xFF);
  auto DataSet = OpenDataSet();
  TField* Logo = DataSet->FieldByName("logo");
  DataSet->First();
  DataSet->MoveBy(3);
  const std::int32_t ID = DataSet->FieldByName("id")->AsInteger();
  DataSet->Edit();
  {
    auto Stream = DataSet->CreateBlobStream(Logo, bmWrite);
    for (std::size_t At = 0; At < Value.size(); At += 1024)
      ASSERT_EQ(Stream->Write(Value.data() + At, 1024), 1024);
  }
  DataSet->Post();
  {
    auto Stream = DataSet->CreateBlobStream(Logo, bmRead);
    std::string Back;
    char Piece[1024];
    std::int64_t Got = 0;
    while ((Got = Stream->Read(Piece, sizeof Piece)) > 0)
      Back.append(Piece, static_cast<std::size_t>(Got));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two values of a mebibyte.
    EXPECT_TRUE(Back == Value);
  }
  // Starting at false also fails the test when no row with that key is found.
  bool Seen = false;
  for (const TPerson& Row : ReadPeople(Handle()))
    if (Row.ID == ID) Seen = Row.Logo == Value;
  EXPECT_TRUE(Seen);
  // Many edits in a row hold no BLOB open behind them.
  for (int I = 0; I < 200; ++I) {
    DataSet->Edit();
    DataSet->FieldByName("notes")->SetAsString("round " + std::to_string(I));
    if (I % 2 == 0)
      DataSet->Post();
    else
      DataSet->Cancel();
  }
  // Even rounds post and odd ones cancel. Round 199 is cancelled, which leaves the text of round
  // 198.
  EXPECT_EQ(DataSet->FieldByName("notes")->AsString(), "round 198");
}

}  // namespace
}  // namespace vorlex::testing
