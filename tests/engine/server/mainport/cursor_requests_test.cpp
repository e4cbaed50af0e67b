// The cursor requests served through a real server on loopback, with a
// client that writes the items by hand.
#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

using C = TMainClient;

// Drives cursor requests over a real connection and checks the reply codes, the number of items
// and the positions that come back. The fixture opens one cursor on Tasks for each test, and most
// requests send back the position taken from an earlier reply, so a test has to carry the newest
// one forward. Other clients are added where rights, handles or the first open matter. The table
// info fills items 0 to 11 of a first open reply, so the cursor info starts at item 12.
constexpr std::size_t TableInfoItems = 12;

// Holds one logged-in client with an open cursor, and the last known position in Info. The helpers
// read and replace Info, while requests sent directly leave it alone, so a test that moves the
// cursor itself must store the new position before it calls Pos() again.
class CursorRequestsTest : public MainPortTest {
 protected:
  void SetUp() override {
    MainPortTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before a client connects.
    if (IsSkipped() || HasFatalFailure()) return;
    Client = std::make_unique<TMainClient>(Port(), "Tester");
    ASSERT_TRUE(Client->Connected);
    Database = Client->OpenDatabase("Work");
    ASSERT_NE(Database, 0u);
    Cursor = Client->OpenCursor(Database, "Tasks", &OpenReply);
    ASSERT_NE(Cursor, 0u);
    // Table info: flags (2), data header, password, 3 field definitions,
    // index header, 2 index definitions, the full-text one, BLOB header;
    // then the cursor info (10) and the index position.
    ASSERT_EQ(OpenReply.size(), TableInfoItems + CursorInfoItems + 1);
    RecordSize = RecordSizeOf(OpenReply);
    Info = ReadInfo(OpenReply, TableInfoItems);
  }
  // The client goes before the base fixture is torn down. It may still be null when SetUp stopped
  // early, which reset() accepts.
  void TearDown() override {
    Client.reset();
    MainPortTest::TearDown();
  }
  // Starts from the current Info and keeps the position the append hands back, so Pos() is up to
  // date afterwards.
  void AppendRows(const std::vector<std::pair<std::string, int>>& Rows) {
    Info = Append(*Client, Cursor, RecordSize, Info, Rows);
  }
  std::vector<std::string> Pos() const { return Position(Info); }

  std::unique_ptr<TMainClient> Client;
  std::uint32_t Database = 0;
  std::uint32_t Cursor = 0;
  std::vector<std::string> OpenReply;
  std::uint16_t RecordSize = 0;
  TCursorInfo Info;
};

TEST_F(CursorRequestsTest, OpensWithTableInfoOnlyForTheFirstCursorOfTheClient) {
  EXPECT_EQ(OpenReply[0], std::string(1, '\0')) << "all rights: the table's own flag";
  EXPECT_EQ(OpenReply[2].size(), 512u);
  // Items 4 to 6 are the field definitions, 8 and 9 the index definitions and 10 the full-text
  // one. Items 7 and 11 below are the index and BLOB headers.
  for (std::size_t I : {4u, 5u, 6u, 8u, 9u, 10u}) EXPECT_EQ(OpenReply[I].size(), 768u) << I;
  EXPECT_EQ(OpenReply[7].size(), 512u);
  EXPECT_EQ(OpenReply[11].size(), 512u);
  EXPECT_EQ(static_cast<std::uint8_t>(OpenReply.back()[0]), 0) << "primary index";
  std::vector<std::string> Second;
  // The same database handle is used again, so only the cursor info and the index position come
  // back: 11 items instead of 23.
  ASSERT_NE(Client->OpenCursor(Database, "Tasks", &Second), 0u);
  EXPECT_EQ(Second.size(), CursorInfoItems + 1);

  // A second client has its own database objects: its first cursor gets it.
  TMainClient Other(Port(), "Tester");
  std::vector<std::string> Reply;
  ASSERT_NE(Other.OpenCursor(Other.OpenDatabase("Work"), "Tasks", &Reply), 0u);
  EXPECT_EQ(Reply.size(), TableInfoItems + CursorInfoItems + 1);
}

// The rows go in with counts 3, 1, 2 and must come out as 1, 2, 3, so reading in the order of
// insertion would fail.
TEST_F(CursorRequestsTest, AppendedRecordsAreReadBackInIndexOrder) {
  AppendRows({{"pear", 3}, {"apple", 1}, {"plum", 2}});
  EXPECT_EQ(Info.TotalCount, 3);
  std::vector<std::string> Reply;
  ASSERT_EQ(
      Client->Request(REQUEST_SETINDEXNAME, With(With({C::I(Cursor)}, Pos()), {"ByCount"}), &Reply),
      0);
  ASSERT_EQ(Client->Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);
  Info = ReadInfo(Reply, 0);
  EXPECT_TRUE(Info.BOF);

  // GETNEXT 5 over three records: three groups and one with the end code.
  ASSERT_EQ(Client->Request(REQUEST_GETNEXTRECORD,
                            With(With({C::I(Cursor)}, Pos()), {C::I<std::int32_t>(5)}), &Reply),
            0);
  const std::size_t Group = 1 + CursorInfoItems + 1;
  // A group is 12 items: result code, cursor info and record. Reading stops at the first end code,
  // so the reply has 4 * 12 = 48 items and not 60.
  ASSERT_EQ(Reply.size(), 4 * Group);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(ValueOf<std::int16_t>(Reply[I * Group]), 0);
    EXPECT_EQ(CountOf(Reply[I * Group + Group - 1]), I + 1);
  }
  // The end group starts at item 36, and its cursor info at 37.
  EXPECT_EQ(ValueOf<std::int16_t>(Reply[3 * Group]), VORLEX_EOF);
  EXPECT_TRUE(ReadInfo(Reply, 3 * Group + 1).EOF_);
}

// Walks one cursor between plum and apple by key, by field value and by bookmark. In ByCount order
// the rows are apple 10, plum 20, pear 30, which differs from the order they were appended in.
TEST_F(CursorRequestsTest, FindLocateAndBookmarkAnswerAsTheCursorDoes) {
  AppendRows({{"pear", 30}, {"apple", 10}, {"plum", 20}});
  std::vector<std::string> Reply;
  ASSERT_EQ(
      Client->Request(REQUEST_SETINDEXNAME, With(With({C::I(Cursor)}, Pos()), {"ByCount"}), &Reply),
      0);
  Info = ReadInfo(Reply, 0);

  // ByCount is unique: a bookmark on it is the record's key image.
  ASSERT_EQ(Client->Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);
  ASSERT_EQ(Client->Request(
                REQUEST_GETNEXTRECORD,
                With(With({C::I(Cursor)}, Position(ReadInfo(Reply, 0))), {C::I<std::int32_t>(2)}),
                &Reply),
            0);
  // Skips the first group of 12 items and the second group's result code, which gives item 13, the
  // start of plum's cursor info.
  const std::string Key = ReadInfo(Reply, 1 + CursorInfoItems + 1 + 1).Bookmark;
  // Back to the start, so that the find has to move the cursor to reach plum.
  ASSERT_EQ(Client->Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);
  Info = ReadInfo(Reply, 0);
  ASSERT_EQ(Client->Request(REQUEST_FIND,
                            With(With({C::I(Cursor)}, Pos()),
                                 {Key, C::I<std::int32_t>(1), C::I<std::uint8_t>(0),
                                  C::I<std::uint16_t>(0), C::I<std::uint8_t>(1)}),
                            &Reply),
            0);
  ASSERT_EQ(Reply.size(), 1 + CursorInfoItems + 1);
  EXPECT_EQ(Reply[0], std::string(1, '\1'));
  EXPECT_EQ(CountOf(Reply.back()), 20);
  const TCursorInfo AtPlum = ReadInfo(Reply, 1);
  // The number follows the active index: plum is second by count, though it was appended third.
  EXPECT_EQ(AtPlum.RecordNumber, 2);

  // Locate by name without the record: found and the cursor info only.
  std::string Fields(256, '\0');
  Fields[0] = 1;
  // Only field 1, the name, is listed. The search record has count 0 while apple has 10, so a hit
  // shows that unlisted fields are not compared.
  ASSERT_EQ(
      Client->Request(REQUEST_LOCATE,
                      With(With({C::I(Cursor)}, Position(AtPlum)),
                           {C::I<std::uint16_t>(1), Fields, TaskRecord(RecordSize, "apple", 0),
                            C::I<std::uint8_t>(0), C::I<std::uint16_t>(0), C::I<std::uint8_t>(0)}),
                      &Reply),
      0);
  ASSERT_EQ(Reply.size(), 1 + CursorInfoItems);
  EXPECT_EQ(Reply[0], std::string(1, '\1'));
  EXPECT_EQ(ReadInfo(Reply, 1).RecordNumber, 1);

  // Back to plum by its bookmark, and its record.
  ASSERT_EQ(
      Client->Request(REQUEST_SETTOBOOKMARK,
                      {C::I(Cursor), AtPlum.Bookmark, C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)},
                      &Reply),
      0);
  EXPECT_EQ(Reply[0], std::string(1, '\1'));
  Info = ReadInfo(Reply, 1);
  // The request carries a blank record of exactly RecordSize bytes; the record wanted comes back
  // as the last item of the reply.
  ASSERT_EQ(Client->Request(REQUEST_GETCURRECORD,
                            With(With({C::I(Cursor)}, Pos()),
                                 {std::string(RecordSize, '\0'), C::I<std::uint8_t>(0)}),
                            &Reply),
            0);
  EXPECT_EQ(ValueOf<std::int16_t>(Reply[0]), 0);
  EXPECT_EQ(CountOf(Reply.back()), 20);
}

// Sends requests that are each wrong in the size, count or number of their items, expects the same
// refusal for all, and then checks that the table still holds its one row.
TEST_F(CursorRequestsTest, ItemsOfTheWrongSizeAreRefusedBeforeTheCursorMoves) {
  AppendRows({{"pear", 1}});
  const std::string GoodBookmark = Info.Bookmark;
  struct TCase {
    const char* What;
    std::uint16_t Code;
    std::vector<std::string> Items;
  };
  std::string Fields(256, '\0');
  Fields[0] = 1;
  // All cases share the position left by the append, and most spoil a single item. The BLOB count,
  // for one, claims a billion with no BLOB item behind it.
  const std::vector<TCase> Cases = {
      {"short record", REQUEST_APPENDRECORD,
       With(With({C::I(Cursor)}, Pos()),
            {std::string(RecordSize - 1u, '\0'), C::I<std::uint8_t>(1), C::I<std::int32_t>(0)})},
      {"long record", REQUEST_GETCURRECORD,
       With(With({C::I(Cursor)}, Pos()),
            {std::string(RecordSize + 1u, '\0'), C::I<std::uint8_t>(0)})},
      {"long bookmark",
       REQUEST_SETTOBOOKMARK,
       {C::I(Cursor), GoodBookmark + "x", C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)}},
      {"short position",
       REQUEST_REFRESH,
       {C::I(Cursor), "", C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)}},
      {"129 locate fields", REQUEST_LOCATE,
       With(With({C::I(Cursor)}, Pos()),
            {C::I<std::uint16_t>(129), Fields, TaskRecord(RecordSize, "pear", 0),
             C::I<std::uint8_t>(0), C::I<std::uint16_t>(0), C::I<std::uint8_t>(0)})},
      {"locate numbers not 256 bytes", REQUEST_LOCATE,
       With(With({C::I(Cursor)}, Pos()),
            {C::I<std::uint16_t>(1), Fields.substr(0, 254), TaskRecord(RecordSize, "pear", 0),
             C::I<std::uint8_t>(0), C::I<std::uint16_t>(0), C::I<std::uint8_t>(0)})},
      {"BLOB count beyond the payload", REQUEST_APPENDRECORD,
       With(With({C::I(Cursor)}, Pos()), {TaskRecord(RecordSize, "fig", 9), C::I<std::uint8_t>(1),
                                          C::I<std::int32_t>(1'000'000'000)})},
      {"missing items", REQUEST_FIND, {C::I(Cursor)}},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Client->Request(Case.Code, Case.Items), VORLEX_UNCOMPRESS) << Case.What;
  }
  std::vector<std::string> Reply;
  // The position from before the refused requests must still be accepted here.
  ASSERT_EQ(Client->Request(REQUEST_REFRESH, With({C::I(Cursor)}, Pos()), &Reply), 0);
  EXPECT_EQ(ReadInfo(Reply, 0).TotalCount, 1) << "no record was appended";
}

// Each handle used here is a real one, so the refusals come from who owns it, what kind it is or
// what state it is in.
TEST_F(CursorRequestsTest, HandlesOfAnotherClientAndFreedCursorsAreRefused) {
  TMainClient Other(Port(), "Tester");
  ASSERT_TRUE(Other.Connected);
  EXPECT_EQ(Other.Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Other.Request(REQUEST_CREATECURSOR, {C::I(Database)}), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Other.Request(REQUEST_GETTABLENAMES, {C::I(Database)}), VORLEX_REMOTEINVREQUEST);
  // A database handle is no cursor handle.
  EXPECT_EQ(Client->Request(REQUEST_SETTOBEGIN, {C::I(Database)}), VORLEX_REMOTEINVREQUEST);
  ASSERT_EQ(Client->Request(REQUEST_FREECURSOR, {C::I(Cursor)}), 0);
  EXPECT_EQ(Client->Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}), VORLEX_REMOTEINVREQUEST);
  // A made cursor that is not open refuses moves.
  std::vector<std::string> Reply;
  // The first reply item is the new cursor's handle, sent back as it came.
  ASSERT_EQ(Client->Request(REQUEST_CREATECURSOR, {C::I(Database)}, &Reply), 0);
  EXPECT_EQ(Client->Request(REQUEST_SETTOEND, {Reply[0]}), VORLEX_REMOTEINVREQUEST);
}

// A user without write rights tries to append, modify and delete, and the table is then read
// through the writer's cursor to show that nothing changed.
TEST_F(CursorRequestsTest, WritesNeedTheirRightAndLeaveTheTableAsItWas) {
  AppendRows({{"pear", 1}});
  TMainClient Reader(Port(), "Reader");
  ASSERT_TRUE(Reader.Connected);
  std::vector<std::string> Open;
  const std::uint32_t ReaderCursor = Reader.OpenCursor(Reader.OpenDatabase("Work"), "Tasks", &Open);
  ASSERT_NE(ReaderCursor, 0u);
  EXPECT_EQ(Open[0], std::string(1, '\1')) << "read only for a user without write rights";
  TCursorInfo ReaderInfo = ReadInfo(Open, TableInfoItems);
  std::vector<std::string> Reply;
  ASSERT_EQ(Reader.Request(REQUEST_SETTOBEGIN, {C::I(ReaderCursor)}, &Reply), 0);
  // Puts the reader on the existing row, so the modify and delete below have a current record and
  // its real content to work with.
  ASSERT_EQ(Reader.Request(REQUEST_GETNEXTRECORD,
                           With(With({C::I(ReaderCursor)}, Position(ReadInfo(Reply, 0))),
                                {C::I<std::int32_t>(1)}),
                           &Reply),
            0);
  ReaderInfo = ReadInfo(Reply, 1);
  const std::string Record = Reply.back();
  // The items have the sizes the server expects, so the answer should concern the missing right
  // and not a malformed request.
  const std::vector<std::pair<std::uint16_t, std::vector<std::string>>> Writes = {
      {REQUEST_APPENDRECORD,
       With(With({C::I(ReaderCursor)}, Position(ReaderInfo)),
            {TaskRecord(RecordSize, "fig", 2), C::I<std::uint8_t>(1), C::I<std::int32_t>(0)})},
      {REQUEST_MODIFYRECORD, With(With({C::I(ReaderCursor)}, Position(ReaderInfo)),
                                  {TaskRecord(RecordSize, "fig", 2), C::I<std::uint8_t>(1),
                                   C::I<std::uint8_t>(1), C::I<std::int32_t>(0)})},
      {REQUEST_DELETERECORD,
       With(With({C::I(ReaderCursor)}, Position(ReaderInfo)), {Record, C::I<std::uint8_t>(1)})},
  };
  for (const auto& [Code, Items] : Writes) {
    EXPECT_EQ(Reader.Request(Code, Items), VORLEX_REMOTENOTAUTH) << Code;
  }
  ASSERT_EQ(Client->Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);
  ASSERT_EQ(Client->Request(
                REQUEST_GETNEXTRECORD,
                With(With({C::I(Cursor)}, Position(ReadInfo(Reply, 0))), {C::I<std::int32_t>(3)}),
                &Reply),
            0);
  EXPECT_EQ(ReadInfo(Reply, 1).TotalCount, 1);
  // Item 11 closes the first group and is the record itself, compared byte for byte with what the
  // reader got before its attempts.
  EXPECT_EQ(Reply[1 + CursorInfoItems], Record) << "the record is unchanged";
}

}  // namespace
}  // namespace vorlex::testing
