// Remote cursors against the database server on loopback: the cursor script
// gives the local cursor's answers; many clients at once, each with its own
// rows, leave exactly their rows and the server's sessions as they found
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/cursor/tableops/table_operations.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

#include "tests/engine/cursor/wire/cursor_script.h"
#include "tests/engine/cursor/wire/server/server_cursor_fixture.h"

namespace vorlex::testing {
namespace {

// Runs client cursors and raw wire requests against the fixture's server and checks the outcome
// through the same tables on disk. The script test takes its expected answers from a local cursor
// on a copied table, then replays the script remotely from the same starting rows. The sweep test
// kills two child processes and waits for the server to undo what they left. The last two tests
// cover requests on the database itself and a local session opened in the server's own process.
// Where a client is set up by hand, its cursor goes first, then the database, then the login.
TEST_F(ServerCursorTest, ScriptGivesTheLocalCursorsAnswers) {
  Fill(12);
  const auto Copy = [&](const std::string& From, const std::string& To) {
    for (const std::string Extension : {".dat", ".idx"})
      std::filesystem::copy_file(WorkPath() + "/" + From + Extension,
                                 WorkPath() + "/" + To + Extension,
                                 std::filesystem::copy_options::overwrite_existing);
  };
  // Pristine keeps the filled state, since a pass may change Posts; the local run uses Twin, so
  // Posts and Pristine stay as filled until the remote passes.
  Copy("Posts", "Pristine");
  Copy("Posts", "Twin");
  const std::vector<std::string> Expected = RunCursorScript(OpenLocal("Twin"));
  LocalCursors.clear();
  // Guards the comparison below: two empty or very short answer lists would match without proving
  // much.
  ASSERT_GT(Expected.size(), 30u);
  // The answers must not depend on how many records are read ahead; 5 does not divide the 12 rows
  // evenly.
  for (const int ReadAhead : {1, 5}) {
    SCOPED_TRACE(ReadAhead);
    Copy("Pristine", "Posts");
    const TClient C = Client();
    auto Remote = std::make_unique<TDataCursor>(C.Database, false);
    Remote->SetTableName("Posts");
    Remote->OpenCursor();
    Remote->RemoteState().RemoteReadAhead = ReadAhead;
    EXPECT_EQ(RunCursorScript(*Remote), Expected);
    // The cursor must be gone before its database is closed, and the next pass copies Pristine
    // over the files of Posts.
    Remote.reset();
    C.Session->CloseDataDirectory(C.Database, false);
    C.Session->Logout();
  }
}

TEST_F(ServerCursorTest, ManyClientsKeepExactlyTheirRows) {
  // 8 clients with 500 requests each, under a limit of 240 seconds.
  RunLoad(8, 500, std::chrono::seconds(240));
}

TEST_F(ServerCursorTest, AKilledClientsSessionIsSweptAndItsTransactionRolledBack) {
  // Both values are set to 1 so that the sweep falls well inside the 30 and 20 second waits
  // further down.
  SetConfig([](TServerConfigValues& Config) {
    Config.DeadSessionInterval = 1;
    Config.DeadSessionExpiration = 1;
  });
  // Taken before either child connects, so the last check can ask for exactly this number again.
  const std::int32_t SessionsBefore = Server().GetServerSessionCount();
  const std::int32_t Port_ = Port();
  // One client dies inside a transaction with a row appended, another while
  // the server works on its request.
  SecondProcess InTransaction([&](SecondProcess& Self) {
    TMainClient C(Port_, "Tester");
    const std::uint32_t Database = C.OpenDatabase("Work");
    std::vector<std::string> Open;
    const std::uint32_t Cursor = C.OpenCursor(Database, "Tasks", &Open);
    // A child that fails here returns without reaching Ready, and the parent checks WaitReady
    // before it kills anything.
    if (!C.Connected || Cursor == 0) return false;
    if (C.Request(REQUEST_STARTTRANS, {C.I(Database), C.I<std::int32_t>(0)}) != 0) return false;
    // The cursor info sits near the end of the open reply, with one more item after it, hence the
    // extra 1 in the index.
    const TCursorInfo Info = ReadInfo(Open, Open.size() - CursorInfoItems - 1);
    std::vector<std::string> Reply;
    // The append needs the cursor's position from that info. The count 666 marks the row, so it
    // would show up in the final list if it survived.
    if (C.Request(REQUEST_APPENDRECORD,
                  With(With({C.I(Cursor)}, Position(Info)),
                       {TaskRecord(RecordSizeOf(Open), "doomed", 666), C.I<std::uint8_t>(1),
                        C.I<std::int32_t>(0)}),
                  &Reply) != 0)
      return false;
    // Signalled after the append was answered, so the kill finds the transaction open with the row
    // in it.
    Self.Ready();
    Self.WaitRelease();
    return true;
  });
  SecondProcess MidRequest([&](SecondProcess& Self) {
    TMainClient C(Port_, "Tester");
    const std::uint32_t Database = C.OpenDatabase("Work");
    const std::uint32_t Cursor = C.OpenCursor(Database, "Tasks");
    if (!C.Connected || Cursor == 0) return false;
    // Sent without reading a reply, so the child can be killed while the server is still busy with
    // the block of up to 100000 records.
    C.Send(REQUEST_READFIRSTRECORDBLOCK, {C.I(Cursor), C.I<std::int32_t>(100000)});
    Self.Ready();
    Self.WaitRelease();
    return true;
  });
  ASSERT_TRUE(InTransaction.WaitReady());
  ASSERT_TRUE(MidRequest.WaitReady());
  // Neither child is released first, so neither lambda returns and no client object gets to say
  // goodbye to the server.
  InTransaction.Kill();
  MidRequest.Kill();
  InTransaction.Finish();
  MidRequest.Finish();

  // The others go on: a client of this process writes in a transaction of
  // its own as soon as the dead one's is rolled back.
  const TClient C = Client();
  auto Cursor = std::make_unique<TDataCursor>(C.Database, false);
  Cursor->SetTableName("Tasks");
  Cursor->OpenCursor();
  std::string Row = TaskRecord(Cursor->GetRecordSize(), "alive", 7);
  bool Written = false;
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Until the dead client's transaction is rolled back, an attempt may fail with an engine error;
  // it is then undone and tried again after 200 ms, for up to 30 seconds.
  while (!Written && std::chrono::steady_clock::now() < Until) {
    try {
      C.Database->StartTransaction(false, nullptr);
      Cursor->AppendRecord(reinterpret_cast<std::uint8_t*>(Row.data()));
      C.Database->CommitTransaction();
      Written = true;
    } catch (const EVORLEXEngineError&) {
      try {
        // StartTransaction itself may have failed, leaving nothing to roll back, so whatever this
        // throws is dropped and the loop goes on.
        C.Database->RollbackTransaction(false);
      } catch (...) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  EXPECT_TRUE(Written);
  std::vector<std::int32_t> Counts;
  std::vector<std::uint8_t> Buffer(Cursor->GetRecordSize());
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(Buffer.data()) == 0)
    Counts.push_back(CountOf(std::string(Buffer.begin(), Buffer.end())));
  // One row with count 7: the doomed 666 is gone, and failed attempts left no extra copies.
  EXPECT_EQ(Counts, std::vector<std::int32_t>{7});
  // This client has to leave too, or its own session would keep the count above SessionsBefore.
  Cursor.reset();
  C.Session->CloseDataDirectory(C.Database, false);
  C.Session->Logout();
  const auto Swept = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Server().GetServerSessionCount() != SessionsBefore &&
         std::chrono::steady_clock::now() < Swept)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Server().GetServerSessionCount(), SessionsBefore);
}

TEST_F(ServerCursorTest, DatabaseRequestsReachTheServersDirectory) {
  Fill(3);
  const TClient C = Client();
  std::vector<std::string> Names;
  C.Database->ListTableNames(Names);
  // Sorted because the order of the listing is not part of what is checked.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"Posts", "Tasks"}));
  EXPECT_TRUE(C.Database->DataTableExists("Posts", false, false));
  EXPECT_FALSE(C.Database->DataTableExists("Absent", false, false));

  std::vector<std::string> Logged;
  // The callback takes an integer as its user data, so the vector's address travels in it and is
  // cast back inside.
  C.Database->SetLogCallback(reinterpret_cast<std::intptr_t>(&Logged),
                             [](std::intptr_t Owner, const std::string& Line) {
                               reinterpret_cast<std::vector<std::string>*>(Owner)->push_back(Line);
                               return true;
                             });
  EXPECT_TRUE(C.Database->Backup("posts.bak", "two tables", 6, {"Posts", "Tasks"}, false, true));
  EXPECT_FALSE(Logged.empty());
  std::string Description;
  double When = 0;
  std::vector<std::string> Inside;
  EXPECT_TRUE(C.Database->BackupInfo("posts.bak", Description, When, Inside));
  EXPECT_EQ(Description, "two tables");
  EXPECT_EQ(Inside, (std::vector<std::string>{"Posts", "Tasks"}));
  // Restores one of the two tables in the backup, to show that a subset is accepted.
  EXPECT_TRUE(C.Database->Restore("posts.bak", {"Posts"}, false, false));
  // A name that leaves the database's directory is refused before anything
  // is written.
  EXPECT_EQ(
      ErrorCodeOf([&] { C.Database->Backup("../outside.bak", "", 6, {"Posts"}, false, false); }),
      VORLEX_OSEACCES);
  EXPECT_FALSE(std::filesystem::exists(WorkPath() + "/../outside.bak"));
  C.Session->CloseDataDirectory(C.Database, false);
  C.Session->Logout();
}

TEST_F(ServerCursorTest, ALocalSessionOfTheServersProcessIsAnOrdinaryLocalSession) {
  Fill(3);
  // The sessions the server makes for its clients are confined to their
  // databases (DatabaseRequestsReachTheServersDirectory); this one is not.
  EXPECT_FALSE(Local->GetIsServer());
  EXPECT_EQ(LocalDatabase->GetProperDataDirectoryName(), WorkPath());
  // A copy without a get-path callback lands beside its source, not in the
  // process's current directory.
  TempDir Current;
  // The current directory belongs to the whole process, so it is put back on both the normal and
  // the throwing path, before later code relies on it.
  const std::filesystem::path Before = std::filesystem::current_path();
  std::filesystem::current_path(Current.Path());
  TDataCursor& Source = OpenLocal("Posts");
  try {
    TTableCopy(Source).CopyTable({.DestTableName = "Copied"});
  } catch (...) {
    std::filesystem::current_path(Before);
    throw;
  }
  std::filesystem::current_path(Before);
  // An empty directory shows that nothing landed here, and the equal codes show that the copy can
  // be opened beside its source with the same rows.
  EXPECT_TRUE(std::filesystem::is_empty(Current.Path()));
  EXPECT_EQ(CodesOf("Copied"), CodesOf("Posts"));
}

}  // namespace
}  // namespace vorlex::testing
