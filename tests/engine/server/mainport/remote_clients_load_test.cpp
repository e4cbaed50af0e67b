// Many remote clients of the engine at once against one server, each in a
// thread of its own with its own session: appends, block reads, locates,
// ranges and transactions in a mix. Every row arrives exactly once, no
// request fails, nothing hangs (a watchdog ends the run), and the sessions
// are gone after the logouts. VORLEX_LOAD_CLIENTS and VORLEX_LOAD_REQUESTS
// lengthen the run (the long run uses 64 and 10000).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

// Loads one server with several client threads and then reads the table back through TMainClient
// requests to check what arrived. Each worker has one session and one range of Counts, so it can
// check its own rows while the others write. Workers put errors into their own slot, and the main
// thread judges the slots after the joins. A further thread aborts the process when the run takes
// too long. Client and request numbers come from the environment; a value that is unset, not a
// number, zero or negative gives the default.
int Setting(const char* Name, int Default) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && std::atoi(Value) > 0 ? std::atoi(Value) : Default;
}

TEST_F(MainPortTest, RemoteClientsAtOnceKeepEveryRowAndEndClean) {
  InstallRemoteCursorWire();
  const int ClientCount = Setting("VORLEX_LOAD_CLIENTS", 8);
  const int Requests = Setting("VORLEX_LOAD_REQUESTS", 500);
  SetConfig([&](TServerConfigValues& Config) {
    // Leaves room for four connections more than there are workers, such as the reader's at the
    // end.
    Config.MaxConnections = static_cast<std::uint16_t>(ClientCount + 4);
  });
  std::vector<TDataSession*> Sessions;
  // The sessions are made on the main thread before any worker starts; a worker then uses the one
  // at its own index.
  for (int I = 0; I < ClientCount; ++I) Sessions.push_back(NewClient());

  std::atomic<bool> Done{false};
  // A hung worker would block the joins below for good, so the abort comes from a thread of its
  // own, which looks at Done once a second. Nothing may return from the test between here and the
  // watchdog's join, since destroying a thread that is still joinable terminates the process.
  std::thread Watchdog([&] {
    for (int Second = 0; Second < 280 && !Done; ++Second)
      std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!Done) {
      std::fprintf(stderr, "remote clients still running after 280 s: deadlock\n");
      std::abort();
    }
  });
  // Both vectors get their full size before the threads start and each worker writes to its own
  // element, so no lock is needed.
  std::vector<std::string> Failures(static_cast<std::size_t>(ClientCount));
  std::vector<int> Appended(static_cast<std::size_t>(ClientCount), 0);
  auto Work = [&](int Number) {
    std::string& Failure = Failures[static_cast<std::size_t>(Number)];
    int& Rows = Appended[static_cast<std::size_t>(Number)];
    int Step = 0;
    // An exception that left the thread function would end the whole process. Step is declared
    // outside the block so that the handler can name the step that failed.
    try {
      TDataSession& S = *Sessions[static_cast<std::size_t>(Number)];
      S.Connect();
      S.Login();
      TDataDirectory* Database = S.OpenDataDirectory("Work", "", false, false, false);
      // The cursor goes before its database, which would free it otherwise.
      auto Owned = std::make_unique<TDataCursor>(Database, false);
      TDataCursor& C = *Owned;
      C.SetTableName("Tasks");
      C.OpenCursor();
      C.SetIndexName("ByCount");
      std::vector<std::uint8_t> Buffer(C.GetRecordSize());
      // Client 3 writes Counts from 300000 on. The ranges stay apart as long as a client appends
      // at most 100000 rows.
      const std::int32_t Base = Number * 100000;
      auto AppendOne = [&] {
        std::string Row = TaskRecord(C.GetRecordSize(), "c" + std::to_string(Number), Base + Rows);
        C.AppendRecord(reinterpret_cast<std::uint8_t*>(Row.data()));
        ++Rows;
      };
      for (Step = 0; Step < Requests; ++Step) {
        switch (Step % 5) {
          case 0:
            AppendOne();
            break;
          // Step 0 has already appended a row of this client and no worker deletes, so the first
          // block cannot be empty whatever the others do.
          case 1: {
            std::int32_t Count = 10;
            std::vector<std::uint8_t> Records(10u * C.GetRecordSize());
            std::vector<char> Bookmarks(10u * C.GetBookmarkSize());
            C.ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data());
            if (Count < 1) throw std::runtime_error("empty block");
            break;
          }
          case 2: {
            if (Rows == 0) break;
            std::string Search = TaskRecord(C.GetRecordSize(), "", Base + Rows - 1);
            TLocateFields Fields{};
            Fields[0] = 2;
            if (!C.Locate(1, Fields, reinterpret_cast<std::uint8_t*>(Search.data()),
                          TCaseMatch::Sensitive, 0, Buffer.data()))
              throw std::runtime_error("own row not found");
            break;
          }
          case 3: {
            std::string Low = TaskRecord(C.GetRecordSize(), "", Base);
            std::string High = TaskRecord(C.GetRecordSize(), "", Base + 99999);
            C.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
            // The count is taken while the range is set. No other client writes Counts between
            // Base and Base + 99999, so the number must equal Rows exactly even while the others
            // append.
            const std::int32_t InRange = C.GetRecordCount();
            C.ResetRange();
            if (InRange != Rows)
              throw std::runtime_error("range holds " + std::to_string(InRange) + " of " +
                                       std::to_string(Rows));
            break;
          }
          default: {
            const std::vector<std::string> Tables = {"Tasks"};
            Database->StartTransaction(false, &Tables);
            try {
              AppendOne();
            } catch (...) {
              --Rows;
              Database->RollbackTransaction(false);
              throw;
            }
            Database->CommitTransaction();
            break;
          }
        }
      }
      Owned.reset();
      S.CloseDataDirectory(Database, false);
      S.Logout();
    } catch (const std::exception& E) {
      Failure = "step " + std::to_string(Step) + ": " + E.what();
    }
  };
  std::vector<std::thread> Threads;
  for (int Number = 0; Number < ClientCount; ++Number) Threads.emplace_back(Work, Number);
  for (std::thread& T : Threads) T.join();
  // The watchdog sees this after about a second at most, so the join below is short.
  Done = true;
  Watchdog.join();
  for (int Number = 0; Number < ClientCount; ++Number)
    EXPECT_EQ(Failures[static_cast<std::size_t>(Number)], "") << "client " << Number;

  // Every row once: the counts of each client, in ByCount order.
  TMainClient Reader(Port(), "Reader");
  std::vector<std::string> Open;
  const std::uint32_t Cursor = Reader.OpenCursor(Reader.OpenDatabase("Work"), "Tasks", &Open);
  std::vector<std::string> Reply;
  ASSERT_EQ(Reader.Request(
                REQUEST_SETINDEXNAME,
                With(With({TMainClient::I(Cursor)}, Position(ReadInfo(Open, Open.size() - 11))),
                     {"ByCount"}),
                &Reply),
            0);
  // The limit has to exceed the table. Workers append in two of five steps, so a default run gives
  // 8 * 200 = 1600 rows, and 64 clients with 10000 requests give 256000.
  ASSERT_EQ(
      Reader.Request(REQUEST_READFIRSTRECORDBLOCK,
                     {TMainClient::I(Cursor), TMainClient::I<std::int32_t>(1'000'000)}, &Reply),
      0);
  const std::string& Records = Reply[2 + CursorInfoItems];
  const std::uint16_t Size = RecordSizeOf(Open);
  std::vector<std::int32_t> Got;
  for (std::size_t At = 0; At + Size <= Records.size(); At += Size)
    Got.push_back(CountOf(Records.substr(At, Size)));
  // Built in ascending order, client by client and row by row, which is the order ByCount gives. A
  // lost, doubled or foreign row therefore breaks the comparison.
  std::vector<std::int32_t> Expected;
  for (int Number = 0; Number < ClientCount; ++Number)
    for (int Row = 0; Row < Appended[static_cast<std::size_t>(Number)]; ++Row)
      Expected.push_back(Number * 100000 + Row);
  EXPECT_EQ(Got, Expected);
  EXPECT_EQ(Server().GetServerSessionCount(), 1) << "only the reader's session is left";
}

}  // namespace
}  // namespace vorlex::testing
