// Remote cursors against a scripted peer that answers their requests by
// running them on a local cursor of the test's own database: the fixture
// has the posting tests' table "Posts" (filled by the test), a remote
// session logged in at the peer, and the peer's script, which keeps one
// server cursor on "Posts". A test can cut the connection before the reply
// of a request code, to see what the client does with a lost reply.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/core/record_blocks.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/remote_session.h"
#include "tests/engine/cursor/posting/posting_fixture.h"
#include "tests/support/remote/scripted_peer.h"

namespace vorlex::testing {

// Runs a remote client cursor against a peer in the same process that does each request's work on
// a local cursor. A test fills "Posts", calls Connect and then OpenRemote; from there client calls
// arrive at Answer on the peer's thread, Run takes the request's items apart in wire order and
// drives Server, and the reply carries a result followed by the cursor info the client keeps in
// step with. Connect needs the peer's version and the server settings in place beforehand. Only
// the newest server cursor is served, because every open replaces Server.
class CursorPeerTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // Keeps the table that was installed before, since the two installs below put their own in its
    // place; TearDown hands it back so later tests find what they expect.
    PreviousSession = InstallRemoteSessionRequests(nullptr);
    InstallRemoteSessionWire();
    InstallRemoteCursorWire();
    MakePosts();
    // The script captures this fixture, so TearDown has to remove it before the fixture goes away.
    Peer.SetScript(
        [this](TPeerLink& Link, const TPeerRequest& Request) { return Answer(Link, Request); });
  }
  void TearDown() override {
    // Order matters: cursors go before the directory they were opened on, the directory before the
    // logout, and all of them before the script is removed, since closing may still send requests
    // the script has to answer.
    RemoteCursors.clear();
    if (RemoteSession) {
      // A test that closes the directory itself must also set RemoteDatabase to null, or it would
      // be closed a second time here.
      if (RemoteDatabase != nullptr) RemoteSession->CloseDataDirectory(RemoteDatabase, false);
      RemoteSession->Logout();
      RemoteSession.reset();
    }
    Peer.SetScript(nullptr);
    Server = nullptr;
    InstallRemoteSessionRequests(PreviousSession);
    PostingTest::TearDown();
  }

  // Logs in at the peer and opens the remote database.
  void Connect() {
    // May be called again in one test after the earlier session has been closed. A new session
    // knows no tables yet, so the test then sets FirstOpen back to true to have the table
    // described again.
    RemoteSession = std::make_unique<TDataSession>(&Engine->Engine());
    RemoteSession->SetIsRemote(true);
    RemoteSession->RemoteAddress = "127.0.0.1";
    RemoteSession->RemotePort = Peer.Port();
    RemoteSession->RemoteUser = Peer.User;
    RemoteSession->RemotePassword = Peer.Password;
    RemoteSession->RemoteTimeout = 10;
    RemoteSession->RemotePing = false;
    RemoteSession->Connect();
    RemoteSession->Login();
    RemoteDatabase = RemoteSession->OpenDataDirectory("Remote", "", false, false, false);
  }

  // Needs Connect first. The reference stays good while further cursors are opened and ends when
  // RemoteCursors is cleared.
  TDataCursor& OpenRemote(const std::string& Name = "Posts") {
    RemoteCursors.push_back(std::make_unique<TDataCursor>(RemoteDatabase, false));
    RemoteCursors.back()->SetTableName(Name);
    RemoteCursors.back()->OpenCursor();
    return *RemoteCursors.back();
  }

  // Codes 10, 20, ... Count * 10 appended in reverse through a local cursor.
  void Fill(int Count) {
    TDataCursor& Writer = OpenPosts();
    // Fill(3) appends 30, 20, 10, so record 1 in the order of appending is the highest code. That
    // keeps this order and the order by code apart, and a mix-up of the two shows in a test.
    for (int Code = Count * 10; Code >= 10; Code -= 10) {
      std::vector<std::uint8_t> Buffer = Row(Writer, Code, "n" + std::to_string(Code));
      Writer.AppendRecord(Buffer.data());
    }
    Writer.CloseCursor(false);
  }

  // --- The peer's server -------------------------------------------------------
  // What the server's session holds (set before Connect).
  bool ReadOnlyDatabase = false;
  // Makes StaticInfo report the table as read-only although the server's own table can be written,
  // so a refusal must come from the client.
  bool DatabaseRightsReadOnly = false;
  // The peer's version decides whether the password item comes.
  // Codes whose next reply is lost (the connection is closed instead).
  std::set<std::uint16_t> CutBefore;
  // The static-information items of the last open reply.
  int StaticItems = 0;
  // Runs on the peer's thread before the reply to a request of code
  // BeforeReplyCode (a server's callbacks while it works).
  std::uint16_t BeforeReplyCode = 0;
  std::function<void(TPeerLink&)> BeforeReply;

  // Returns true when the request is dealt with here and false to leave it to the scripted peer.
  // The lock is held for the whole request, the BeforeReply hook included.
  bool Answer(TPeerLink& Link, const TPeerRequest& R) {
    std::lock_guard<std::mutex> Guard(ServerLock);
    // The erase uses the entry up, so one entry costs one reply: when the client sends the same
    // request again on a new connection, it is answered normally.
    if (CutBefore.erase(R.Code) > 0 && R.Code != REQUEST_OPENDATADIR) {
      // The request runs, its reply is lost.
      TPeerReply Lost;
      try {
        // Running the request first is the point of the cut: an append is stored although the
        // client never hears of it. An error is dropped along with the reply.
        Lost = Run(R);
      } catch (...) {
      }
      Link.Close();
      return true;
    }
    if (R.Code < 40 || R.Code == REQUEST_LOGOUT || R.Code == REQUEST_PING ||
        R.Code == REQUEST_CALLBACKRESPONSE)
      return false;
    // Comes after the cut, so a request whose reply is lost triggers no callbacks, and before Run,
    // so callbacks reach the client ahead of the work's result.
    if (R.Code == BeforeReplyCode && BeforeReply) BeforeReply(Link);
    TPeerReply Reply;
    try {
      Reply = Run(R);
    } catch (const EVORLEXEngineError& E) {
      // An engine error replaces the whole reply, so items gathered before the throw are not sent:
      // the error code goes out with eight empty items and two zero integers.
      Reply = {.Code = E.ErrorCode, .Items = std::vector<std::string>(8)};
      Reply.Items.push_back(PeerItem<std::int32_t>(0));
      Reply.Items.push_back(PeerItem<std::int32_t>(0));
    }
    Link.Reply(Reply);
    return true;
  }

  TPeerReply Run(const TPeerRequest& R) {
    std::vector<std::string> Out;
    // The readers below each take the next item and move At on, so the order of their calls must
    // match the order of the items in the request.
    std::size_t At = 1;  // after the handle
    auto I32 = [&] { return PeerValue<std::int32_t>(R.Items.at(At++)); };
    auto U16 = [&] { return PeerValue<std::uint16_t>(R.Items.at(At++)); };
    auto Byte = [&] { return PeerValue<std::uint8_t>(R.Items.at(At++)) != 0; };
    auto Bytes = [&] { return R.Items.at(At++); };
    // Puts the server cursor where the client believes it stands. The bookmark and the two crack
    // flags are items 1 to 3, so in a case that starts with Sync the request's own arguments begin
    // at item 4. The in-step mark is cleared before the position is verified.
    auto Sync = [&] {
      const std::string Bookmark = Bytes();
      const bool BOF = Byte();
      const bool EOF_ = Byte();
      Server->Navigation().SetInStepWithClient(false);
      Server->VerifyBookmarkPosition(Bookmark.data(), {.AtBOF = BOF, .AtEOF = EOF_});
    };
    // Sized from the cursor as it was before this request; before the first open there is none and
    // the buffer is empty. Cases that copy a client record into it expect an item of at least this
    // length.
    std::vector<std::uint8_t> Record(Server != nullptr ? Server->GetRecordSize() : 0);
    auto RecordItem = [&] { return std::string(Record.begin(), Record.end()); };
    switch (R.Code) {
      case REQUEST_OPENDATADIR:
        return {0, {PeerItem<std::uint32_t>(1), PeerItem<std::uint8_t>(ReadOnlyDatabase)}};
      case REQUEST_CREATECURSOR:
        // Only hands out a handle. The server cursor is made by the open request, and as there is
        // just one, Run never looks at the handle in item 0.
        return {0, {PeerItem<std::uint32_t>(9)}};
      case REQUEST_OPENCURSOR: {
        Server = &NewCursor(R.Items.at(1));
        Server->OpenCursor();
        StaticItems = 0;
        // The table is described only at the first open; a later open leaves StaticItems at 0,
        // which is how a test sees that the client used what it already had.
        if (FirstOpen) {
          StaticInfo(Out);
          StaticItems = static_cast<int>(Out.size());
          FirstOpen = false;
        }
        Info(Out);
        Out.push_back(PeerItem<std::uint8_t>(Server->GetIndexPos()));
        return {0, Out};
      }
      case REQUEST_SETINDEXNAME:
        Sync();
        Server->SetIndexName(Bytes());
        break;
      // Moves to an absolute place need no Sync: where the client stood before makes no
      // difference. The record number further down is therefore item 1.
      case REQUEST_SETTOBEGIN:
        Server->SetToBegin();
        break;
      case REQUEST_SETTOEND:
        Server->SetToEnd();
        break;
      case REQUEST_SETTORECNO:
        Server->SetToRecordNumber(I32());
        break;
      case REQUEST_GETCURRECORD: {
        Sync();
        const std::string Caller = Bytes();
        // Starts from the caller's own bytes, so whatever the read does not write goes back
        // unchanged.
        std::memcpy(Record.data(), Caller.data(), Record.size());
        const bool Lock = Byte();
        const std::uint16_t Code = Server->GetCurrentRecord(Record.data(), Lock);
        Out.push_back(PeerItem(Code));
        Info(Out);
        Out.push_back(RecordItem());
        return {0, Out};
      }
      case REQUEST_GETNEXTRECORD:
      case REQUEST_GETPRIORRECORD: {
        Sync();
        // Asks for at least one record. Each entry is a code, ten info items and the record, and
        // the first nonzero code ends the list with its own entry included: N = 5 over three
        // records, from the start, gives four entries, 48 items.
        const std::int32_t N = std::max(1, I32());
        for (std::int32_t Entry = 0; Entry < N; ++Entry) {
          const std::uint16_t Code = R.Code == REQUEST_GETNEXTRECORD
                                         ? Server->GetNextRecord(Record.data())
                                         : Server->GetPriorRecord(Record.data());
          Out.push_back(PeerItem(Code));
          Info(Out);
          Out.push_back(RecordItem());
          if (Code != 0) break;
        }
        return {0, Out};
      }
      case REQUEST_APPENDRECORD: {
        Sync();
        const std::string Buffer = Bytes();
        std::memcpy(Record.data(), Buffer.data(), Record.size());
        Server->AppendRecord(Record.data(), {.Reposition = Byte()});
        break;
      }
      case REQUEST_MODIFYRECORD: {
        Sync();
        const std::string Buffer = Bytes();
        std::memcpy(Record.data(), Buffer.data(), Record.size());
        // Read into a local first, because C++ leaves the order of reads among function arguments
        // open; the same holds for the locals in the other cases.
        const bool UnlockAfter = Byte();
        Server->ModifyRecord(Record.data(), {.UnlockAfter = UnlockAfter, .Reposition = Byte()});
        break;
      }
      case REQUEST_DELETERECORD: {
        Sync();
        const std::string Buffer = Bytes();
        std::memcpy(Record.data(), Buffer.data(), Record.size());
        Server->DeleteRecord(Record.data(), {.Reposition = Byte()});
        break;
      }
      case REQUEST_CANCELRECORD:
        Server->CancelRecord();
        // Leaves without the cursor info that the cases ending in break send.
        return {0, {}};
      case REQUEST_SETTOBOOKMARK: {
        const std::string Bookmark = Bytes();
        const bool KeepCracks = Byte();
        const bool Result = Server->SetToBookmark(
            Bookmark.data(), {.KeepCracks = KeepCracks, .NoChangeDetection = Byte() != 0});
        Out.push_back(PeerItem<std::uint8_t>(Result));
        Info(Out);
        return {0, Out};
      }
      case REQUEST_FIND: {
        Sync();
        const std::string Key = Bytes();
        const std::int32_t FieldCount = I32();
        const bool Nearest = Byte();
        const std::uint16_t Partial = U16();
        const bool Wanted = Byte();
        const bool Found = Server->Find(TSearchData::Key, Key.data(), FieldCount,
                                        Nearest ? TFindMode::Nearest : TFindMode::Exact, Partial,
                                        Wanted ? Record.data() : nullptr);
        Out.push_back(PeerItem<std::uint8_t>(Found));
        Info(Out);
        // The record follows only when the client asked for it, so the item count of the reply
        // depends on Wanted.
        if (Wanted) Out.push_back(RecordItem());
        return {0, Out};
      }
      case REQUEST_LOCATE: {
        Sync();
        const std::uint16_t FieldCount = U16();
        TLocateFields Numbers{};
        const std::string NumberItem = Bytes();
        // Copies the whole array, not just FieldCount entries, so the item must be as long as
        // TLocateFields.
        std::memcpy(Numbers.data(), NumberItem.data(), sizeof Numbers);
        const std::string Search = Bytes();
        const bool Insensitive = Byte();
        const std::uint16_t Partial = U16();
        const bool Wanted = Byte();
        const bool Found = Server->Locate(
            FieldCount, Numbers, reinterpret_cast<const std::uint8_t*>(Search.data()),
            Insensitive ? TCaseMatch::Insensitive : TCaseMatch::Sensitive, Partial,
            Wanted ? Record.data() : nullptr);
        Out.push_back(PeerItem<std::uint8_t>(Found));
        Info(Out);
        if (Wanted) Out.push_back(RecordItem());
        return {0, Out};
      }
      case REQUEST_SETRANGE: {
        Sync();
        const std::string Start = Bytes();
        const std::int32_t StartCount = I32();
        const std::string End = Bytes();
        Server->SetRange(TSearchData::Key, Start.data(), StartCount, End.data(), I32());
        break;
      }
      case REQUEST_RESETRANGE:
        Sync();
        Server->ResetRange();
        break;
      case REQUEST_LOCKSEMAPHORE:
        return {0, {PeerItem<std::uint8_t>(Server->LockSemaphore(I32()))}};
      case REQUEST_UNLOCKSEMAPHORE:
        return {0, {PeerItem<std::uint8_t>(Server->UnlockSemaphore(I32()))}};
      case REQUEST_READNEXTRECORDBLOCK:
      case REQUEST_READFIRSTRECORDBLOCK:
      case REQUEST_READLASTRECORDBLOCK:
      case REQUEST_READPRIORRECORDBLOCK: {
        // No Sync here: the next and prior blocks start from where the server cursor stands, which
        // is why such a read cannot simply be sent twice.
        std::int32_t Count = I32();
        std::vector<std::uint8_t> Records(std::size_t(Count) * Server->GetRecordSize());
        std::vector<char> Bookmarks(std::size_t(Count) * Server->GetBookmarkSize());
        const std::uint16_t Code =
            R.Code == REQUEST_READNEXTRECORDBLOCK
                ? Server->ReadNextRecordBlock(Count, Records.data(), Bookmarks.data())
            : R.Code == REQUEST_READFIRSTRECORDBLOCK
                ? Server->ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data())
            : R.Code == REQUEST_READLASTRECORDBLOCK
                ? Server->ReadLastRecordBlock(Count, Records.data(), Bookmarks.data())
                : Server->ReadPriorRecordBlock(Count, Records.data(), Bookmarks.data());
        Out.push_back(PeerItem(Code));
        Info(Out);
        // Count is taken as it stands after the read, and both blocks below are cut to it, so the
        // lengths agree with the count the client receives.
        Out.push_back(PeerItem(Count));
        Out.emplace_back(reinterpret_cast<const char*>(Records.data()),
                         std::size_t(Count) * Server->GetRecordSize());
        Out.emplace_back(Bookmarks.data(), std::size_t(Count) * Server->GetBookmarkSize());
        return {0, Out};
      }
      default:
        // Unknown requests get success with no items. The add-index test builds on this: the
        // client fails on the empty reply, and the test looks only at what was sent.
        return {0, {}};
    }
    // Shared end of the cases that break: their reply is the cursor info alone.
    Info(Out);
    return {0, Out};
  }

  // The cursor info of the server cursor.
  void Info(std::vector<std::string>& Out) {
    TDataCursor& S = *Server;
    Out.push_back(PeerItem(S.GetRecordNumber()));
    Out.push_back(PeerItem(S.GetPhysicalRecordNumber()));
    Out.push_back(PeerItem(S.GetRecordCount()));
    Out.push_back(PeerItem(S.GetPhysicalRecordsUsed()));
    Out.push_back(PeerItem(S.Records().GetLastAutoIncID()));
    Out.push_back(PeerItem(S.Records().GetLastUpdated() + 693594.0));
    Out.push_back(PeerItem(S.GetTotalRecordCount()));
    std::string Bookmark(S.GetBookmarkSize(), '\0');
    S.GetBookmark(Bookmark.data());
    Out.push_back(Bookmark);
    Out.push_back(PeerItem<std::uint8_t>(S.GetAtBOF()));
    Out.push_back(PeerItem<std::uint8_t>(S.GetAtEOF()));
  }

  // The static table information of the server cursor's table.
  void StaticInfo(std::vector<std::string>& Out) {
    TDataTable& T = *Server->GetTable();
    Out.push_back(PeerItem<std::uint8_t>(DatabaseRightsReadOnly ? 1 : T.GetReadOnly()));
    Out.push_back(PeerItem<std::uint8_t>(T.GetFilesReadOnly()));
    std::string Image(TableFileHeaderSize, '\0');
    TDataHeader Data;
    T.GetDataHeader(Data);
    WriteDataHeader(Data, reinterpret_cast<std::uint8_t*>(Image.data()));
    Out.push_back(Image);
    // The item must be present exactly for the versions that expect it, or everything after it
    // shifts by one. With four fields and two secondary indexes the description has 14 items at
    // 42500 and 13 at 41500.
    if (Peer.Version >= 41600) Out.push_back("");
    for (int Pos = 1; Pos <= Data.FieldCount; ++Pos) {
      std::string Field(FieldDefinitionSize, '\0');
      WriteFieldDefinition(*T.GetFieldDefinitionByPos(static_cast<std::int16_t>(Pos)),
                           reinterpret_cast<std::uint8_t*>(Field.data()));
      Out.push_back(Field);
    }
    TIndexHeader Index;
    T.GetIndexHeader(Index);
    WriteIndexHeader(Index, reinterpret_cast<std::uint8_t*>(Image.data()));
    Out.push_back(Image);
    // The upper bound is included: two secondary indexes give slots 0, 1 and 2, three items.
    for (int Slot = 0; Slot <= Index.SecondaryIndexCount; ++Slot)
      Out.push_back(Definition(T, Slot));
    Out.push_back(Definition(T, FullTextIndexSlot));
    Out.push_back(std::string(TableFileHeaderSize, '\0'));
  }
  static std::string Definition(TDataTable& T, int Slot) {
    std::string Image(IndexDefinitionSize, '\0');
    WriteIndexDefinition(*T.GetIndexDefinition(Slot),
                         reinterpret_cast<std::uint8_t*>(Image.data()));
    return Image;
  }

  TScriptedPeer Peer;
  std::unique_ptr<TDataSession> RemoteSession;
  // Not owned here; it belongs to RemoteSession and is closed through it.
  TDataDirectory* RemoteDatabase = nullptr;
  // Held by pointer so that references from OpenRemote survive the vector's growth.
  std::vector<std::unique_ptr<TDataCursor>> RemoteCursors;
  // The peer's server cursor; used only on the peer's thread once the
  // remote cursor is open.
  TDataCursor* Server = nullptr;
  bool FirstOpen = true;
  std::mutex ServerLock;
  TRemoteSessionRequests* PreviousSession = nullptr;
};

}  // namespace vorlex::testing
