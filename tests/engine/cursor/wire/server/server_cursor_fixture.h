// Remote cursors against the database server on loopback: a server with
// database "Work" holding table "Posts" (the posting tests' table), a local
// session of the same engine on that directory for filling and checking
// the table, logged-in clients, and a load of many clients at once.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "engine/cursor/wire/cursor_wire.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/cursor/posting/posting_fixture.h"
#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {

// Puts a local session and remote clients side by side on one engine, so that what goes through
// the server can be compared with what a direct cursor finds. Setup builds on the base fixture's
// server and creates "Posts" through the local directory; tests then open local cursors, or
// clients whose cursors work on the "Work" database. The load run opens its clients first, lets
// them work in parallel, then compares the table with the codes they report as kept. Teardown
// releases cursors, directory and session in that order, because each is built on the next.
class ServerCursorTest : public MainPortTest {
 protected:
  void SetUp() override {
    MainPortTest::SetUp();
    // A skip or fatal failure in the base setup returns here without stopping this function, so it
    // has to be tested before the engine is used.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallRemoteCursorWire();
    TDataEngine& E = Engine->Engine();
    InstallDataSessionHooks();
    E.StartDataSession(Local);
    LocalDatabase = std::make_unique<TDataDirectory>(Local, "Local", WorkPath() + "/");
    CreatePostsTable(*LocalDatabase, "Posts");
  }
  void TearDown() override {
    LocalCursors.clear();
    LocalDatabase.reset();
    // Local is still null when setup returned early, and then there is no session to close.
    if (Local != nullptr) Engine->Engine().CloseDataSession(Local);
    MainPortTest::TearDown();
  }

  // The fixture owns the cursor through a pointer, so the returned reference stays valid while
  // more cursors are opened, until teardown clears the list. Closing a cursor does not take it out
  // of the list.
  TDataCursor& OpenLocal(const std::string& Name) {
    LocalCursors.push_back(std::make_unique<TDataCursor>(LocalDatabase.get(), false));
    LocalCursors.back()->SetTableName(Name);
    LocalCursors.back()->OpenCursor();
    return *LocalCursors.back();
  }

  // Codes 10, 20, ... Count * 10 appended last first.
  void Fill(int Count) {
    TDataCursor& Writer = OpenLocal("Posts");
    for (int Code = Count * 10; Code >= 10; Code -= 10) {
      std::vector<std::uint8_t> Buffer =
          PostingTest::RowOf(Writer, Code, "n" + std::to_string(Code));
      Writer.AppendRecord(Buffer.data());
    }
    Writer.CloseCursor(false);
  }

  // A logged-in client with database "Work" open.
  struct TClient {
    TDataSession* Session = nullptr;
    TDataDirectory* Database = nullptr;
  };
  TClient Client() {
    TClient C;
    C.Session = NewClient();
    C.Session->Connect();
    C.Session->Login();
    C.Database = C.Session->OpenDataDirectory("Work", "", false, false, false);
    return C;
  }

  // Every code of table Name with how often it is there.
  std::map<std::int32_t, int> CodesOf(const std::string& Name) {
    std::map<std::int32_t, int> Codes;
    TDataCursor& Reader = OpenLocal(Name);
    std::vector<std::uint8_t> Buffer(Reader.GetRecordSize());
    Reader.SetToBegin();
    while (Reader.GetNextRecord(Buffer.data()) == 0)
      ++Codes[PostingTest::ReadOf(Reader, Buffer.data()).Code];
    Reader.CloseCursor(false);
    return Codes;
  }

  // ClientCount clients at once, each on its own thread and session, each making
  // Requests mixed requests on its own rows of "Posts": appends, block
  // reads, locates, ranges and transactions that commit or roll back.
  // Every client's rows are exactly the ones it kept, nothing fails, and
  // the server's sessions go back to what they were. A watchdog ends the
  // process when the clients do not finish in time.
  void RunLoad(int ClientCount, int Requests, std::chrono::seconds Limit) {
    const std::int32_t SessionsBefore = Server().GetServerSessionCount();
    std::vector<TClient> All;
    for (int Each = 0; Each < ClientCount; ++Each) All.push_back(Client());
    // Both vectors get their full size before the threads start, so each thread writes its own
    // element without a lock and nothing is reallocated under it.
    std::vector<std::vector<std::int32_t>> Kept(static_cast<std::size_t>(ClientCount));
    std::vector<std::string> Failures(static_cast<std::size_t>(ClientCount));
    std::atomic<int> Running{ClientCount};
    std::thread Watchdog([&] {
      const auto Deadline = std::chrono::steady_clock::now() + Limit;
      while (Running.load() > 0) {
        if (std::chrono::steady_clock::now() > Deadline) {
          std::fprintf(stderr, "remote load: %d clients still running at the deadline\n",
                       Running.load());
          // A stuck client would block the join below forever, so the process is ended instead of
          // failing the test.
          std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    std::vector<std::thread> Threads;
    for (int Each = 0; Each < ClientCount; ++Each) {
      Threads.emplace_back([&, Each] {
        try {
          ClientWork(All[static_cast<std::size_t>(Each)], Each, Requests,
                     Kept[static_cast<std::size_t>(Each)]);
        } catch (const std::exception& E) {
          // An exception leaving a thread function would terminate the process; kept as text, it
          // is reported after the joins, and the count below still drops so that the watchdog can
          // finish.
          Failures[static_cast<std::size_t>(Each)] = E.what();
        }
        --Running;
      });
    }
    for (std::thread& Each : Threads) Each.join();
    Watchdog.join();
    for (int Each = 0; Each < ClientCount; ++Each)
      EXPECT_EQ(Failures[static_cast<std::size_t>(Each)], "") << "client " << Each;
    std::map<std::int32_t, int> Expected;
    for (const auto& Codes : Kept)
      for (const std::int32_t Code : Codes) ++Expected[Code];
    EXPECT_EQ(CodesOf("Posts"), Expected);
    for (const TClient& C : All) {
      C.Session->CloseDataDirectory(C.Database, false);
      C.Session->Logout();
    }
    // The session count is polled for up to 10 seconds, so a server that drops sessions shortly
    // after the logouts still passes.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Server().GetServerSessionCount() != SessionsBefore &&
           std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Server().GetServerSessionCount(), SessionsBefore);
  }

  static void ClientWork(const TClient& C, int Number, int Requests,
                         std::vector<std::int32_t>& Kept) {
    TDataCursor Cursor(C.Database, false);
    Cursor.SetTableName("Posts");
    Cursor.OpenCursor();
    Cursor.SetIndexName("ByCode");
    // Client 0 owns 100000 to 199999, client 1 owns 200000 to 299999. Requests must not exceed
    // 100000, or codes would run into the next client's range.
    const std::int32_t Base = (Number + 1) * 100000;
    const std::string Name = "c" + std::to_string(Number);
    // Room for 20 records and 20 bookmarks, matching the Count passed to the block read below;
    // change them together.
    std::vector<std::uint8_t> Records(20u * Cursor.GetRecordSize());
    std::vector<char> Bookmarks(20u * Cursor.GetBookmarkSize());
    std::vector<std::uint8_t> Found(Cursor.GetRecordSize());
    const auto Fail = [&](const std::string& What) {
      throw std::runtime_error(Name + ": " + What);
    };
    for (int Step = 0; Step < Requests; ++Step) {
      const std::int32_t Code = Base + Step;
      switch (Step % 5) {
        case 0: {
          std::vector<std::uint8_t> Row = PostingTest::RowOf(Cursor, Code, Name);
          Cursor.AppendRecord(Row.data());
          Kept.push_back(Code);
          break;
        }
        case 1: {
          std::int32_t Count = 20;
          const std::uint16_t Result =
              Cursor.ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data());
          // End of file is an accepted answer, as the table may hold fewer than 20 records. The
          // contents go unchecked because other clients are writing meanwhile.
          if (Result != 0 && Result != VORLEX_EOF) Fail("block read " + std::to_string(Result));
          break;
        }
        case 2: {
          if (Kept.empty()) break;
          // One search field is compared, the code, so the empty name does not matter.
          std::vector<std::uint8_t> Search = PostingTest::RowOf(Cursor, Kept.back(), "");
          if (!Cursor.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0,
                           Found.data()) ||
              PostingTest::ReadOf(Cursor, Found.data()).Code != Kept.back())
            Fail("find of " + std::to_string(Kept.back()));
          break;
        }
        case 3: {
          std::vector<std::uint8_t> Low = PostingTest::RowOf(Cursor, Base, "");
          std::vector<std::uint8_t> High = PostingTest::RowOf(Cursor, Base + 99999, "");
          Cursor.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
          // Other clients' codes lie outside the range, so the count is exact even under load. At
          // step 8, steps 0, 4 and 5 have been kept, giving 3.
          if (Cursor.GetRecordCount() != static_cast<std::int32_t>(Kept.size()))
            Fail("range of " + std::to_string(Cursor.GetRecordCount()) + " rows, kept " +
                 std::to_string(Kept.size()));
          // Without this the range would still limit the block reads and finds of later steps.
          Cursor.ResetRange();
          break;
        }
        case 4: {
          C.Database->StartTransaction(false, nullptr);
          std::vector<std::uint8_t> Row = PostingTest::RowOf(Cursor, Code, Name);
          Cursor.AppendRecord(Row.data());
          // Steps 4, 14 and 24 commit, steps 9 and 19 roll back. A code is noted as kept after its
          // commit returns, so a commit that throws adds none.
          if ((Step / 5) % 2 == 0) {
            C.Database->CommitTransaction();
            Kept.push_back(Code);
          } else {
            C.Database->RollbackTransaction(false);
          }
          break;
        }
      }
    }
  }

  TDataSession* Local = nullptr;
  std::unique_ptr<TDataDirectory> LocalDatabase;
  std::vector<std::unique_ptr<TDataCursor>> LocalCursors;
};

}  // namespace vorlex::testing
