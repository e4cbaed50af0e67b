// A remote cursor against a server that runs its requests on a local cursor:
// one script of moves, finds, ranges, bookmarks, block reads and edits gives
// the same records, counts and crack flags on a local cursor over a copy of
// the table; the table information of the open; read-only rights; the
// read-ahead of next reads; and what a lost reply costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/wire/cursor_peer.h"
#include "tests/engine/cursor/wire/cursor_script.h"

namespace vorlex::testing {
namespace {

class RemoteCursorTest : public CursorPeerTest {
 protected:
  // A copy of "Posts" under Name, for a local cursor to work on.
  void CopyPosts(const std::string& Name) {
    for (const std::string& Extension : {Engine->Engine().FileSettings().TableDataExtension,
                                         Engine->Engine().FileSettings().TableIndexExtension}) {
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
  const std::vector<std::string> Expected = RunCursorScript(Local);
  ASSERT_GT(Expected.size(), 40u);
  Connect();
  TDataCursor& Remote = OpenRemote();
  Remote.RemoteState().RemoteReadAhead = 5;
  EXPECT_EQ(RunCursorScript(Remote), Expected);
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
  // Copied, or adopted whole from a frame buffer behind a 27-byte header;
  // then, on the buffer the state keeps, copied once more.
  for (const bool Adopted : {false, true}) {
    SCOPED_TRACE(Adopted ? "adopted" : "copied");
    TRemoteCursorState State;
    if (Adopted) {
      auto Frame = std::make_unique<std::uint8_t[]>(27 + sizeof Saved);
      std::fill_n(Frame.get(), 27, std::uint8_t{0xEE});
      std::memcpy(Frame.get() + 27, Saved, sizeof Saved);
      State.AdoptReply(std::move(Frame), 27, sizeof Saved);
    } else {
      State.SaveReply(Saved, sizeof Saved);
    }
    for (int Round = 0; Round < 2; ++Round) {
      EXPECT_EQ(State.RemainingLocalReplySize(), sizeof Saved);
      EXPECT_EQ(State.LocalUnpackValue<std::int32_t>(), 0x04030201);
      std::uint8_t Small[1];
      EXPECT_EQ(ErrorCodeOf([&] { State.LocalUnpack(Small, sizeof Small); }), VORLEX_UNCOMPRESS);
      State.SkipLocalUnpack();
      EXPECT_EQ(State.RemainingLocalReplySize(), 5u);
      EXPECT_EQ(ErrorCodeOf([&] { State.SkipLocalUnpack(); }), VORLEX_UNCOMPRESS);
      State.DropSavedReply();
      EXPECT_EQ(State.RemainingLocalReplySize(), 0u);
      State.SaveReply(Saved, sizeof Saved);
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
