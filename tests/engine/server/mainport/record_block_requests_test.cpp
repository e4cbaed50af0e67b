// The record-block requests served through a real server on loopback.
#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

using C = TMainClient;

// Reads, refreshes and writes several records per request through one cursor on "Tasks", which
// SetUp fills with Counts 1 to 5. Records and bookmarks travel as two flat strings, so entry i
// starts at i times RecordSize or BookmarkSize, and both sizes are learned from the server's
// replies. Read sends a block read and splits its reply, and the tests feed those slices back into
// refresh, update and delete requests. The server keeps the cursor's position between reads, so
// the order of the calls matters.
class RecordBlockRequestsTest : public MainPortTest {
 protected:
  void SetUp() override {
    MainPortTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Client = std::make_unique<TMainClient>(Port(), "Tester");
    ASSERT_TRUE(Client->Connected);
    Database = Client->OpenDatabase("Work");
    std::vector<std::string> Open;
    Cursor = Client->OpenCursor(Database, "Tasks", &Open);
    ASSERT_NE(Cursor, 0u);
    RecordSize = RecordSizeOf(Open);
    // Each append needs the position left by the one before, so the info from the open starts the
    // chain and the last reply's info is kept. Notes stays NULL in all five rows.
    Info = Append(*Client, Cursor, RecordSize, ReadInfo(Open, Open.size() - CursorInfoItems - 1),
                  {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
    BookmarkSize = Info.Bookmark.size();
  }
  void TearDown() override {
    // The client disconnects while the server is still there; left to the destructor, it would
    // outlive the base TearDown.
    Client.reset();
    MainPortTest::TearDown();
  }
  // A block read's reply: result, count, records and bookmarks.
  struct TBlockReply {
    std::uint16_t Code = 0xFFFF;
    std::int16_t Result = 0;
    std::int32_t Count = 0;
    std::vector<std::int32_t> Counts;  // the Count field of each record
    std::string Records, Bookmarks;
  };
  // Sends the cursor handle followed by Items. A good reply has 14 items: the result, ten of
  // cursor info, the count, the records and the bookmarks. On an error code or another shape the
  // remaining fields keep their defaults, so a Count of 0 can also mean a refused read.
  TBlockReply Read(std::uint16_t Code, const std::vector<std::string>& Items) {
    TBlockReply R;
    std::vector<std::string> Reply;
    R.Code = Client->Request(Code, With({C::I(Cursor)}, Items), &Reply);
    if (R.Code != 0 || Reply.size() != 1 + CursorInfoItems + 3) return R;
    R.Result = ValueOf<std::int16_t>(Reply[0]);
    R.Count = ValueOf<std::int32_t>(Reply[1 + CursorInfoItems]);
    R.Records = Reply[2 + CursorInfoItems];
    R.Bookmarks = Reply[3 + CursorInfoItems];
    // Steps by whole records; a shorter piece at the end would not be decoded.
    for (std::size_t At = 0; At + RecordSize <= R.Records.size(); At += RecordSize)
      R.Counts.push_back(CountOf(R.Records.substr(At, RecordSize)));
    return R;
  }
  std::unique_ptr<TMainClient> Client;
  std::uint32_t Database = 0;
  std::uint32_t Cursor = 0;
  std::uint16_t RecordSize = 0;
  std::size_t BookmarkSize = 0;
  TCursorInfo Info;
};

TEST_F(RecordBlockRequestsTest, BlockReadsFillTheArraysInIndexOrder) {
  const TBlockReply First = Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(3)});
  ASSERT_EQ(First.Code, 0);
  EXPECT_EQ(First.Result, 0);
  EXPECT_EQ(First.Count, 3);
  EXPECT_EQ(First.Counts, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(First.Bookmarks.size(), 3 * BookmarkSize);

  // No position is sent: the read goes on after row 3, where the first block stopped. Ten are
  // asked for and two remain, so the end-of-file result comes together with rows 4 and 5.
  const TBlockReply Next = Read(REQUEST_READNEXTRECORDBLOCK, {C::I<std::int32_t>(10)});
  EXPECT_EQ(Next.Result, VORLEX_EOF);
  EXPECT_EQ(Next.Counts, (std::vector<std::int32_t>{4, 5}));

  const TBlockReply Last = Read(REQUEST_READLASTRECORDBLOCK, {C::I<std::int32_t>(2)});
  // The block is taken from the end but still filled in ascending order, 4 before 5.
  EXPECT_EQ(Last.Counts, (std::vector<std::int32_t>{4, 5}));

  const TBlockReply Absolute =
      Read(REQUEST_READABSOLUTERECORDBLOCK, {C::I<std::int32_t>(2), C::I<std::int32_t>(2)});
  // Position 2 gives row 3 first, so absolute positions count from 0.
  EXPECT_EQ(Absolute.Counts, (std::vector<std::int32_t>{3, 4}));

  // From the second record's bookmark on, the bookmark's own record first.
  const std::string Second = First.Bookmarks.substr(BookmarkSize, BookmarkSize);
  const TBlockReply ByBookmark =
      Read(REQUEST_READBOOKMARKRECORDBLOCK,
           {C::I<std::int32_t>(0), Second, C::I<std::uint8_t>(1), C::I<std::int32_t>(2)});
  EXPECT_EQ(ByBookmark.Counts, (std::vector<std::int32_t>{2, 3}));

  // A count far beyond the frame limit asks for no more than fits.
  const TBlockReply Huge = Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(1'000'000'000)});
  ASSERT_EQ(Huge.Code, 0);
  EXPECT_EQ(Huge.Count, 5);
  EXPECT_EQ(Huge.Result, VORLEX_EOF);
  // A negative count is refused as a malformed request, and only the code is filled in.
  EXPECT_EQ(Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(-1)}).Code, VORLEX_UNCOMPRESS);
}

TEST_F(RecordBlockRequestsTest, RefreshMarksADeletedRecordAndGoesOn) {
  const TBlockReply First = Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(3)});
  ASSERT_EQ(First.Count, 3);
  // Another client deletes the second record.
  TMainClient Other(Port(), "Tester");
  std::vector<std::string> Open;
  const std::uint32_t OtherCursor = Other.OpenCursor(Other.OpenDatabase("Work"), "Tasks", &Open);
  std::vector<std::string> Reply;
  // First.Bookmarks holds three bookmarks end to end; the slice at BookmarkSize is the second, the
  // row with Count 2. This cursor belongs to another session, so the first client's block goes
  // stale.
  ASSERT_EQ(Other.Request(REQUEST_SETTOBOOKMARK,
                          {C::I(OtherCursor), First.Bookmarks.substr(BookmarkSize, BookmarkSize),
                           C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)},
                          &Reply),
            0);
  // The reply to the bookmark request has one item ahead of the cursor info, hence ReadInfo from 1
  // and not 0.
  ASSERT_EQ(
      Other.Request(REQUEST_DELETERECORD,
                    With(With({C::I(OtherCursor)}, Position(ReadInfo(Reply, 1))),
                         {First.Records.substr(RecordSize, RecordSize), C::I<std::uint8_t>(1)})),
      0);

  ASSERT_EQ(Client->Request(REQUEST_REFRESHRECORDBLOCK,
                            {C::I(Cursor), C::I<std::int32_t>(3), First.Records, First.Bookmarks},
                            &Reply),
            0);
  ASSERT_EQ(Reply.size(), CursorInfoItems + 2);
  const std::string& Records = Reply[CursorInfoItems];
  ASSERT_EQ(Records.size(), 3u * RecordSize);
  EXPECT_EQ(Records[0], 0);
  EXPECT_EQ(CountOf(Records.substr(0, RecordSize)), 1);
  // Byte 0 of each returned record is its status. For a deleted row it is 1 and the next four
  // bytes hold the error code in place of field data; rows 1 and 3 keep 0 and their values.
  EXPECT_EQ(Records[RecordSize], 1) << "gone";
  EXPECT_EQ(ValueOf<std::int32_t>(Records.substr(RecordSize + 1u, 4)), VORLEX_KEYORRECDELETED);
  EXPECT_EQ(Records[2u * RecordSize], 0);
  EXPECT_EQ(CountOf(Records.substr(2u * RecordSize, RecordSize)), 3);
}

TEST_F(RecordBlockRequestsTest, BlockCountsMustMatchTheArraysSent) {
  const TBlockReply First = Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(2)});
  ASSERT_EQ(First.Count, 2);
  // First holds two records, so counts of 1,000,000, 3 and 1 all disagree with the arrays, and -1
  // is refused even with empty ones. The add request has no count item; it gets two records and no
  // field values.
  const std::vector<std::pair<std::uint16_t, std::vector<std::string>>> Cases = {
      {REQUEST_REFRESHRECORDBLOCK,
       {C::I(Cursor), C::I<std::int32_t>(1'000'000), First.Records, First.Bookmarks}},
      {REQUEST_REFRESHRECORDBLOCK,
       {C::I(Cursor), C::I<std::int32_t>(3), First.Records, First.Bookmarks}},
      {REQUEST_REFRESHRECORDBLOCK, {C::I(Cursor), C::I<std::int32_t>(-1), "", ""}},
      {REQUEST_DELETERECORDBLOCK,
       {C::I(Cursor), C::I<std::int32_t>(1), First.Records, First.Bookmarks}},
      {REQUEST_ADDRECORDBLOCK, {C::I(Cursor), First.Records, First.Bookmarks}},
  };
  for (const auto& [Code, Items] : Cases)
    EXPECT_EQ(Client->Request(Code, Items), VORLEX_UNCOMPRESS) << Code;
  EXPECT_EQ(Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(10)}).Count, 5)
      << "nothing was deleted";
}

TEST_F(RecordBlockRequestsTest, BlockWritesNeedTheirRights) {
  const TBlockReply First = Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(1)});
  ASSERT_EQ(First.Count, 1);
  // Field values: Name (has-value and its stored bytes), Count (has-value and 4),
  // Notes (the 9-byte BLOB item and its bytes).
  auto Values = [](const std::string& Name, std::int32_t Count, const std::string& Notes) {
    // The item has the column's full stored size plus the has-value byte, zero-padded. Name must
    // fit in that size, or the replace would lengthen the item.
    std::string NameItem(TTasksDefinitions().Fields[0].PhysicalSize + 1u, '\0');
    NameItem[0] = 1;
    NameItem.replace(1, Name.size(), Name);
    // One flag byte, a four-byte length and four zero bytes make the 9. "notes" gives flag 1 and
    // length 5; empty notes give flag 0 and length 0.
    std::string Blob(1, Notes.empty() ? '\0' : '\1');
    Blob += C::I<std::int32_t>(static_cast<std::int32_t>(Notes.size())) + std::string(4, '\0');
    return std::vector<std::string>{NameItem, "\1" + C::I(Count), Blob, Notes};
  };
  const std::vector<std::string> Entry = {First.Records, First.Bookmarks};
  TMainClient Reader(Port(), "Reader");
  std::vector<std::string> Open;
  const std::uint32_t ReaderCursor = Reader.OpenCursor(Reader.OpenDatabase("Work"), "Tasks", &Open);
  EXPECT_EQ(Reader.Request(REQUEST_ADDRECORDBLOCK,
                           With(With({C::I(ReaderCursor)}, Entry), Values("f", 6, "notes"))),
            VORLEX_REMOTENOTAUTH);
  EXPECT_EQ(Reader.Request(REQUEST_UPDATERECORDBLOCK,
                           With(With({C::I(ReaderCursor)}, Entry), Values("a", 9, ""))),
            VORLEX_REMOTENOTAUTH);
  EXPECT_EQ(Reader.Request(REQUEST_DELETERECORDBLOCK, {C::I(ReaderCursor), C::I<std::int32_t>(1),
                                                       First.Records, First.Bookmarks}),
            VORLEX_REMOTENOTAUTH);
  // Read through the writer's cursor: the three refused requests left all five rows as they were.
  EXPECT_EQ(Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(10)}).Counts,
            (std::vector<std::int32_t>{1, 2, 3, 4, 5}));

  // The writer's block writes go through.
  std::vector<std::string> Reply;
  ASSERT_EQ(Client->Request(REQUEST_ADDRECORDBLOCK,
                            With(With({C::I(Cursor)}, Entry), Values("f", 6, "notes")), &Reply),
            0);
  // A block write replies with the cursor info, the number of records done, the records and their
  // bookmarks, 13 items in all.
  ASSERT_EQ(Reply.size(), CursorInfoItems + 3);
  EXPECT_EQ(ValueOf<std::int32_t>(Reply[CursorInfoItems]), 1);
  EXPECT_EQ(Reply[CursorInfoItems + 1][0], 0);
  ASSERT_EQ(Client->Request(REQUEST_UPDATERECORDBLOCK,
                            With(With({C::I(Cursor)}, Entry), Values("a", 9, "")), &Reply),
            0);
  EXPECT_EQ(ValueOf<std::int32_t>(Reply[CursorInfoItems]), 1);
  // Deletes with the record and bookmark the update returned, not the older Entry. Both are copied
  // into the request's items before the call refills Reply.
  ASSERT_EQ(Client->Request(REQUEST_DELETERECORDBLOCK,
                            {C::I(Cursor), C::I<std::int32_t>(1), Reply[CursorInfoItems + 1],
                             Reply[CursorInfoItems + 2]},
                            &Reply),
            0);
  EXPECT_EQ(ValueOf<std::int32_t>(Reply[CursorInfoItems]), 1);
  // Row 1 became 9 and was then deleted, and 6 was added, which leaves 2 to 6.
  EXPECT_EQ(Read(REQUEST_READFIRSTRECORDBLOCK, {C::I<std::int32_t>(10)}).Counts,
            (std::vector<std::int32_t>{2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vorlex::testing
