// A remote cursor against a server that runs its requests on a local cursor:
// one script of moves, finds, ranges, bookmarks, block reads and edits gives
// the same records, counts and crack flags on a local cursor over a copy of
// the table; the table information of the open; read-only rights; the
// read-ahead of next reads; and what a lost reply costs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/wire/cursor_peer.h"

namespace vorlex::testing {
namespace {

class RemoteCursorTest : public CursorPeerTest {
 protected:
  // The trace of one script: every step's answers and the cursor's state.
  std::vector<std::string> Script(TDataCursor& C) {
    std::vector<std::string> Trace;
    std::vector<std::uint8_t> Buffer(C.GetRecordSize());
    auto State = [&](const std::string& Step, int Answer) {
      std::ostringstream Out;
      Out << Step << " -> " << Answer << " code " << Read(C, Buffer.data()).Code << " no "
          << C.GetRecordNumber() << "/" << C.GetRecordCount() << " bof " << C.GetAtBOF() << " eof "
          << C.GetAtEOF();
      Trace.push_back(Out.str());
    };
    auto Next = [&] { State("next", C.GetNextRecord(Buffer.data())); };
    auto Prior = [&] { State("prior", C.GetPriorRecord(Buffer.data())); };
    C.SetToBegin();
    State("begin", 0);
    for (int i = 0; i < 3; ++i) Next();
    State("recno 5", C.SetToRecordNumber(5));
    Prior();
    C.SetIndexName("ByName");
    C.SetToEnd();
    State("end by name", 0);
    Prior();
    Prior();
    C.SetIndexName("ByCode");
    std::vector<std::uint8_t> Search = Row(C, 70, "");
    State("find 70",
          C.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Buffer.data()));
    Search = Row(C, 75, "");
    State("find 75",
          C.Find(TSearchData::Record, Search.data(), 1, TFindMode::Nearest, 0, Buffer.data()));
    Search = Row(C, 0, "n30");
    TLocateFields Fields{};
    Fields[0] = pName;
    State("locate n30",
          C.Locate(1, Fields, Search.data(), TCaseMatch::Sensitive, 0, Buffer.data()));
    std::vector<std::uint8_t> Low = Row(C, 30, ""), High = Row(C, 60, "");
    C.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
    C.SetToBegin();
    State("range", 0);
    while (C.GetNextRecord(Buffer.data()) == 0) State("in range", 0);
    C.ResetRange();
    State("reset range", 0);
    C.SetToRecordNumber(8);
    std::vector<char> Mark(C.GetBookmarkSize());
    C.GetBookmark(Mark.data());
    C.SetToBegin();
    State("bookmark", C.SetToBookmark(Mark.data(), false, false));
    State("current", C.GetCurrentRecord(Buffer.data(), false));
    // Block reads.
    std::vector<std::uint8_t> Records(4u * C.GetRecordSize());
    std::vector<char> Bookmarks(4u * C.GetBookmarkSize());
    auto BlockState = [&](const std::string& Step, int Answer, std::int32_t Count) {
      std::ostringstream Out;
      Out << Step << " -> " << Answer << " count " << Count << ":";
      for (int i = 0; i < Count; ++i)
        Out << " " << Read(C, Records.data() + std::size_t(i) * C.GetRecordSize()).Code;
      Trace.push_back(Out.str());
    };
    std::int32_t Count = 4;
    BlockState("first block", C.ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data()),
               Count);
    Count = 4;
    BlockState("next block", C.ReadNextRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
    Count = 3;
    BlockState("last block", C.ReadLastRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
    Count = 4;
    BlockState("prior block", C.ReadPriorRecordBlock(Count, Records.data(), Bookmarks.data()),
               Count);
    // Edits.
    std::vector<std::uint8_t> Added = Row(C, 55, "added");
    C.AppendRecord(Added.data());
    State("appended", C.GetCurrentRecord(Buffer.data(), false));
    C.SetToRecordNumber(2);
    C.GetCurrentRecord(Buffer.data(), false);
    State("edit", C.GetCurrentRecord(Buffer.data(), true));
    C.PutField(pName, Buffer.data(), "changed", false, false);
    C.ModifyRecord(Buffer.data());
    State("modified", C.GetCurrentRecord(Buffer.data(), false));
    C.SetToRecordNumber(4);
    C.GetCurrentRecord(Buffer.data(), false);
    C.DeleteRecord(Buffer.data());
    State("deleted", C.GetCurrentRecord(Buffer.data(), false));
    C.SetToBegin();
    while (C.GetNextRecord(Buffer.data()) == 0) {
      std::ostringstream Out;
      const TRow Each = Read(C, Buffer.data());
      Out << "row " << Each.Code << " " << Each.Name;
      Trace.push_back(Out.str());
    }
    Next();
    return Trace;
  }

  // A copy of "Posts" under Name, for a local cursor to work on.
  void CopyPosts(const std::string& Name) {
    for (const std::string& Extension :
         {Engine->Engine().TableDataExtension, Engine->Engine().TableIndexExtension}) {
      std::filesystem::copy_file(Path() + "Posts" + Extension, Path() + Name + Extension);
    }
  }

  int Seen(std::uint16_t Code) {
    int Count = 0;
    for (std::uint16_t Each : Peer.Codes()) Count += Each == Code ? 1 : 0;
    return Count;
  }
};

TEST_F(RemoteCursorTest, ScriptGivesTheLocalCursorsAnswers) {
  Fill(12);
  CopyPosts("Twin");
  TDataCursor& Local = NewCursor("Twin");
  Local.OpenCursor();
  const std::vector<std::string> Expected = Script(Local);
  ASSERT_GT(Expected.size(), 40u);
  Connect();
  TDataCursor& Remote = OpenRemote();
  Remote.RemoteState().RemoteReadAhead = 5;
  EXPECT_EQ(Script(Remote), Expected);
  // The server's table holds what the local copy holds.
  Local.CloseCursor(false);
}

TEST_F(RemoteCursorTest, OpenDescribesTheTableOncePerSession) {
  // Four fields, two secondary indexes, no BLOB fields: 2 + 1 + 4 + 1 + 3
  // + 1 + 1 items, and the password item for servers of 4.16 and on.
  struct TCase {
    std::int64_t Version;
    int Items;
  };
  for (const TCase Case : {TCase{42500, 14}, TCase{41500, 13}}) {
    SCOPED_TRACE(Case.Version);
    Peer.Version = Case.Version;
    FirstOpen = true;
    Connect();
    TDataCursor& Remote = OpenRemote();
    EXPECT_EQ(StaticItems, Case.Items);
    EXPECT_EQ(Remote.GetFieldCount(), 4);
    EXPECT_EQ(Remote.GetIndexCount(), 2);
    EXPECT_EQ(Remote.GetFieldDefinition(pName)->Name, "Name");
    // A second cursor of the session finds the table described.
    TDataCursor& Second = OpenRemote();
    EXPECT_EQ(StaticItems, 0);
    EXPECT_EQ(Second.GetRecordSize(), Remote.GetRecordSize());
    RemoteCursors.clear();
    RemoteSession->CloseDataDirectory(RemoteDatabase, false);
    RemoteDatabase = nullptr;
    RemoteSession->Logout();
    RemoteSession.reset();
  }
}

TEST_F(RemoteCursorTest, ReadOnlyRightsMakeAReadOnlyCursor) {
  Fill(2);
  DatabaseRightsReadOnly = true;
  Connect();
  TDataCursor& Remote = OpenRemote();
  EXPECT_TRUE(Remote.Flags().ReadOnly);
  std::vector<std::uint8_t> Buffer = Row(Remote, 99, "no");
  const int Before = Seen(REQUEST_APPENDRECORD);
  EXPECT_EQ(ErrorCodeOf([&] { Remote.AppendRecord(Buffer.data()); }), VORLEX_OSEACCES);
  EXPECT_EQ(Seen(REQUEST_APPENDRECORD), Before);
}

TEST_F(RemoteCursorTest, ReadAheadOutlivesSemaphoresButNotFinds) {
  Fill(12);
  Connect();
  TDataCursor& Remote = OpenRemote();
  Remote.RemoteState().RemoteReadAhead = 10;
  std::vector<std::uint8_t> Buffer(Remote.GetRecordSize());
  Remote.SetToBegin();
  ASSERT_EQ(Remote.GetNextRecord(Buffer.data()), 0);
  EXPECT_EQ(Seen(REQUEST_GETNEXTRECORD), 1);
  EXPECT_TRUE(Remote.LockSemaphore(3));
  Remote.FlushBuffers({});
  ASSERT_EQ(Remote.GetNextRecord(Buffer.data()), 0);
  // The table's first two records in its primary order (appended last first).
  EXPECT_EQ(Read(Remote, Buffer.data()).Code, 110);
  EXPECT_EQ(Seen(REQUEST_GETNEXTRECORD), 1);
  Remote.SetIndexName("ByCode");
  std::vector<std::uint8_t> Search = Row(Remote, 50, "");
  ASSERT_TRUE(Remote.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, nullptr));
  ASSERT_EQ(Remote.GetNextRecord(Buffer.data()), 0);
  EXPECT_EQ(Read(Remote, Buffer.data()).Code, 60);
  EXPECT_EQ(Seen(REQUEST_GETNEXTRECORD), 2);
}

TEST_F(RemoteCursorTest, ReadAheadAtTheEndAnswersEndOfSetEachTime) {
  Fill(3);
  Connect();
  TDataCursor& Remote = OpenRemote();
  Remote.RemoteState().RemoteReadAhead = 5;
  std::vector<std::uint8_t> Buffer(Remote.GetRecordSize(), 0xEE);
  Remote.SetToBegin();
  std::vector<std::uint16_t> Results;
  for (int i = 0; i < 5; ++i) Results.push_back(Remote.GetNextRecord(Buffer.data()));
  EXPECT_EQ(Results, (std::vector<std::uint16_t>{0, 0, 0, VORLEX_EOF, VORLEX_EOF}));
  EXPECT_EQ(Buffer, std::vector<std::uint8_t>(Remote.GetRecordSize(), 0));
  EXPECT_TRUE(Remote.GetAtEOF());
  EXPECT_EQ(Seen(REQUEST_GETNEXTRECORD), 2);
}

TEST_F(RemoteCursorTest, LostRepliesAreRepeatedOnlyWhereThatIsSafe) {
  Fill(6);
  Connect();
  TDataCursor& Remote = OpenRemote();
  std::vector<std::uint8_t> Records(3u * Remote.GetRecordSize());
  std::vector<char> Bookmarks(3u * Remote.GetBookmarkSize());
  std::int32_t Count = 3;
  // A block read from the first record: sent again on a new connection.
  CutBefore = {REQUEST_READFIRSTRECORDBLOCK};
  EXPECT_EQ(Remote.ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data()), 0);
  EXPECT_EQ(Count, 3);
  EXPECT_EQ(Seen(REQUEST_READFIRSTRECORDBLOCK), 2);
  // A block read from where the server cursor stands: not repeated.
  CutBefore = {REQUEST_READNEXTRECORDBLOCK};
  Count = 3;
  EXPECT_EQ(
      ErrorCodeOf([&] { Remote.ReadNextRecordBlock(Count, Records.data(), Bookmarks.data()); }),
      VORLEX_REMOTECOMMLOST);
  EXPECT_EQ(Seen(REQUEST_READNEXTRECORDBLOCK), 1);
  // An append whose reply is lost: reported, and stored once.
  CutBefore = {REQUEST_APPENDRECORD};
  std::vector<std::uint8_t> Added = Row(Remote, 77, "once");
  EXPECT_EQ(ErrorCodeOf([&] { Remote.AppendRecord(Added.data()); }), VORLEX_REMOTECOMMLOST);
  EXPECT_EQ(Seen(REQUEST_APPENDRECORD), 1);
  int Stored = 0;
  for (const TRow& Each : Contents()) Stored += Each.Code == 77 ? 1 : 0;
  EXPECT_EQ(Stored, 1);
}

TEST_F(RemoteCursorTest, CallbacksWhileTheServerWorksAreServedInOrder) {
  Fill(2);
  Connect();
  TDataCursor& Remote = OpenRemote();
  struct TSeen {
    std::vector<std::string> Log;
    std::vector<int> Progress;
  } Seen_;
  Remote.SetLogCallback(reinterpret_cast<std::intptr_t>(&Seen_),
                        [](std::intptr_t Owner, const std::string& Text) {
                          reinterpret_cast<TSeen*>(Owner)->Log.push_back(Text);
                          return true;
                        });
  Remote.SetProgressCallback(reinterpret_cast<std::intptr_t>(&Seen_),
                             [](std::intptr_t Owner, std::uint16_t Percent) {
                               reinterpret_cast<TSeen*>(Owner)->Progress.push_back(Percent);
                               return true;
                             });
  Remote.SetDataLostCallback(
      0, [](std::intptr_t, std::uint8_t, const std::string&, bool& Continue, bool& StopAsking) {
        Continue = true;
        StopAsking = true;
        return true;
      });
  std::vector<std::vector<std::string>> Answers_;
  BeforeReplyCode = REQUEST_SETTOBEGIN;
  BeforeReply = [&](TPeerLink& Link) {
    auto Callback = [&](std::vector<std::string> Items) {
      Link.Reply({.Code = VORLEX_REMOTECALLBACK, .Items = Items});
    };
    auto AnswerOf = [&] {
      TPeerRequest Answer;
      ASSERT_TRUE(Link.Next(Answer));
      ASSERT_EQ(Answer.Code, REQUEST_CALLBACKRESPONSE);
      Answers_.push_back(Answer.Items);
    };
    Callback({PeerItem<std::uint16_t>(2), PeerItem<std::uint16_t>(40)});
    Callback({PeerItem<std::uint16_t>(5), "halfway"});
    Callback({PeerItem<std::uint16_t>(6), PeerItem<std::uint8_t>(1), "field Name",
              PeerItem<std::uint8_t>(0), PeerItem<std::uint8_t>(0)});
    AnswerOf();
    // A filter question for a cursor without callback filters: false.
    Callback({PeerItem<std::uint16_t>(1), std::string(Remote.GetRecordSize(), '\0'),
              PeerItem<std::int32_t>(1)});
    AnswerOf();
  };
  Remote.SetToBegin();
  EXPECT_EQ(Seen_.Progress, std::vector<int>{40});
  EXPECT_EQ(Seen_.Log, std::vector<std::string>{"halfway"});
  const std::string Yes = PeerItem<std::uint8_t>(1), No = PeerItem<std::uint8_t>(0);
  EXPECT_EQ(Answers_, (std::vector<std::vector<std::string>>{{Yes, Yes}, {No}}));
  EXPECT_TRUE(Remote.GetAtBOF());
}

TEST(RemoteCursorState, SavedReplyReadsNoFurtherThanItHolds) {
  // Two items: 4 bytes, then 2 bytes; then an item announcing more than is left.
  const std::uint8_t Saved[] = {4, 0, 0, 0, 1, 2, 3, 4, 2, 0, 0, 0, 9, 9, 8, 0, 0, 0, 1};
  TRemoteCursorState State;
  State.SaveReply(Saved, sizeof Saved);
  EXPECT_EQ(State.LocalUnpackValue<std::int32_t>(), 0x04030201);
  std::uint8_t Small[1];
  EXPECT_EQ(ErrorCodeOf([&] { State.LocalUnpack(Small, sizeof Small); }), VORLEX_UNCOMPRESS);
  State.SkipLocalUnpack();
  EXPECT_EQ(State.RemainingLocalReplySize(), 5u);
  EXPECT_EQ(ErrorCodeOf([&] { State.SkipLocalUnpack(); }), VORLEX_UNCOMPRESS);
}

}  // namespace
}  // namespace vorlex::testing
