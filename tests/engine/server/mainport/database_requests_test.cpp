// The database requests served through a real server on loopback, with a
// client that writes the items by hand.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/server/mainport/server_session.h"
#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

using C = TMainClient;

// Runs database requests against a live server and checks who may do what: open, list, close, back
// up and restore a database, change a password, and delete in-memory tables. Each test logs in
// clients as configured users, opens the database to get a handle, and sends that handle with the
// requests that follow. Refusals are checked by their exact code, often with a look at the disk or
// a new login to show that nothing changed. Name lists arrive as a count followed by the names, so
// NamesOf drops the first item.
std::vector<std::string> NamesOf(const std::vector<std::string>& Reply) {
  if (Reply.empty()) return {};
  return std::vector<std::string>(Reply.begin() + 1, Reply.end());
}

TEST_F(MainPortTest, DatabasesOpenByConfiguredNameForUsersWithRights) {
  C Tester(Port(), "Tester");
  C Other(Port(), "Other");
  ASSERT_TRUE(Tester.Connected && Other.Connected);
  std::uint16_t Code = 0;
  // The configured name is "Work", so this open also shows that database names match regardless of
  // case.
  const std::uint32_t Work = Tester.OpenDatabase("work", &Code);
  ASSERT_EQ(Code, 0);
  std::vector<std::string> Reply;
  ASSERT_EQ(Tester.Request(REQUEST_GETTABLENAMES, {C::I(Work)}, &Reply), 0);
  EXPECT_EQ(NamesOf(Reply), std::vector<std::string>{"Tasks"});

  Other.OpenDatabase("Work", &Code);
  EXPECT_EQ(Code, VORLEX_REMOTENODB) << "a user without rights";
  Tester.OpenDatabase(WorkPath(), &Code);
  EXPECT_EQ(Code, VORLEX_REMOTENODB) << "never by path";
  EXPECT_NE(Tester.OpenDatabase("MEMORY", &Code), 0u);
  EXPECT_EQ(Code, 0);

  ASSERT_EQ(Tester.Request(REQUEST_GETDBNAMES, {}, &Reply), 0);
  EXPECT_EQ(NamesOf(Reply), std::vector<std::string>{"Work"});
  ASSERT_EQ(Other.Request(REQUEST_GETDBNAMES, {}, &Reply), 0);
  // An empty list is still a reply: a lone count of 0 with no names after it.
  EXPECT_EQ(Reply, std::vector<std::string>{C::I<std::int32_t>(0)});

  ASSERT_EQ(Tester.Request(REQUEST_CLOSEDATADIR, {C::I(Work)}), 0);
  // The handle is dead once closed, although the same request with it succeeded above.
  EXPECT_EQ(Tester.Request(REQUEST_GETTABLENAMES, {C::I(Work)}), VORLEX_REMOTEINVREQUEST);
}

TEST_F(MainPortTest, UsersReadAndChangeOnlyTheirOwnRightsAndPassword) {
  C Tester(Port(), "Tester");
  ASSERT_TRUE(Tester.Connected);
  std::vector<std::string> Reply;
  ASSERT_EQ(Tester.Request(REQUEST_GETDBUSER, {"Work", "TESTER"}, &Reply), 0);
  EXPECT_EQ(ValueOf<std::uint32_t>(Reply.at(0)), AllRights);
  // Reader does have rights on "Work", yet the answer is the one for an unknown user, so Tester
  // can't tell the two apart.
  EXPECT_EQ(Tester.Request(REQUEST_GETDBUSER, {"Work", "Reader"}), VORLEX_REMOTENODBUSER);
  EXPECT_EQ(Tester.Request(REQUEST_GETDBUSER, {"Elsewhere", "Tester"}), VORLEX_REMOTENODB);

  EXPECT_EQ(Tester.Request(REQUEST_MODIFYOWNPASSWORD, {"Reader", "taken"}), VORLEX_REMOTENOUSER);
  EXPECT_TRUE(C(Port(), "Reader", "Secret").Connected) << "the other user's password stays";
  EXPECT_EQ(Tester.Request(REQUEST_MODIFYOWNPASSWORD, {"tester", "Changed"}), 0);
  EXPECT_TRUE(C(Port(), "Tester", "Changed").Connected);
}

TEST_F(MainPortTest, ACommitThatKeepsTheTransactionLeavesLaterChangesToTheRollback) {
  C Client(Port(), "Tester");
  ASSERT_TRUE(Client.Connected);
  const std::uint32_t Work = Client.OpenDatabase("Work");
  std::vector<std::string> Open;
  const std::uint32_t Cursor = Client.OpenCursor(Work, "Tasks", &Open);
  ASSERT_NE(Cursor, 0u);
  const std::uint16_t RecordSize = RecordSizeOf(Open);
  // In an open's reply the cursor info is the ten items before the final one, hence the offset
  // counted from the end.
  TCursorInfo Info = ReadInfo(Open, Open.size() - CursorInfoItems - 1);
  ASSERT_EQ(Client.Request(REQUEST_STARTTRANS, {C::I(Work), C::I<std::int32_t>(0)}), 0);
  Info = Append(Client, Cursor, RecordSize, Info, {{"kept", 1}});
  // The first byte after the handle is 0 here, which commits "kept" but leaves the transaction
  // open. "undone" therefore falls into the same transaction and goes with the rollback, with no
  // second start.
  ASSERT_EQ(Client.Request(REQUEST_COMMITTRANS,
                           {C::I(Work), C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)}),
            0);
  Info = Append(Client, Cursor, RecordSize, Info, {{"undone", 2}});
  ASSERT_EQ(Client.Request(REQUEST_ROLLBACKTRANS, {C::I(Work)}), 0);
  std::vector<std::string> Reply;
  // Info still holds the bookmark of the rolled-back row; only the refreshed total matters here, 1
  // for "kept".
  ASSERT_EQ(Client.Request(REQUEST_REFRESH, With({C::I(Cursor)}, Position(Info)), &Reply), 0);
  EXPECT_EQ(ReadInfo(Reply, 0).TotalCount, 1);
  // A transaction's table list cannot promise more names than it carries.
  EXPECT_EQ(Client.Request(REQUEST_STARTTRANS, {C::I(Work), C::I<std::int32_t>(1000)}),
            VORLEX_UNCOMPRESS);
}

class BackupRequestsTest : public MainPortTest {
 protected:
  // The 32-bit 1 is the number of table names that follow, here just "Tasks"; the two must change
  // together. "nightly" is the description that the backup info returns later.
  std::uint16_t Backup(C& Client, std::uint32_t Database, const std::string& File,
                       std::vector<std::string>* Reply = nullptr) {
    return Client.Request(
        REQUEST_BACKUP,
        {C::I(Database), File, "nightly", C::I<std::uint8_t>(0), C::I<std::int32_t>(1), "Tasks",
         C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)},
        Reply);
  }
};

TEST_F(BackupRequestsTest, BackupFilesStayInTheDatabasesDirectory) {
  C Saver(Port(), "Saver");
  ASSERT_TRUE(Saver.Connected);
  const std::uint32_t Work = Saver.OpenDatabase("Work");
  const std::string Outside = PathOf("outside");
  std::filesystem::create_directory(Outside);
  ASSERT_EQ(::symlink(Outside.c_str(), (WorkPath() + "/out").c_str()), 0);
  // The link's target doesn't exist yet, so a backup written through it would create a file in
  // Outside, which the emptiness check below would catch.
  ASSERT_EQ(::symlink((Outside + "/linked.bkp").c_str(), (WorkPath() + "/linked.bkp").c_str()), 0);
  // In order: an absolute path, a step up, a linked directory, a linked file, a name without the
  // backup extension, and no name. The links must exist before the loop runs.
  const std::vector<std::string> Refused = {
      Outside + "/absolute.bkp", "../escape.bkp", "out/through.bkp", "linked.bkp", "Tasks.dat", ""};
  for (const std::string& File : Refused) {
    EXPECT_EQ(Backup(Saver, Work, File), VORLEX_OSEACCES) << File;
  }
  EXPECT_TRUE(std::filesystem::is_empty(Outside)) << "nothing was made outside";
  EXPECT_FALSE(std::filesystem::exists(PathOf("escape.bkp")));

  std::vector<std::string> Reply;
  ASSERT_EQ(Backup(Saver, Work, "nightly.bkp", &Reply), 0);
  EXPECT_EQ(Reply, std::vector<std::string>{std::string(1, '\1')});
  EXPECT_TRUE(std::filesystem::exists(WorkPath() + "/nightly.bkp"));

  // Reading a backup needs the restore right, which Saver lacks.
  EXPECT_EQ(Saver.Request(REQUEST_BACKUPINFO, {C::I(Work), "nightly.bkp"}), VORLEX_REMOTENOTAUTH);
  C Tester(Port(), "Tester");
  const std::uint32_t Own = Tester.OpenDatabase("Work");
  ASSERT_EQ(Tester.Request(REQUEST_BACKUPINFO, {C::I(Own), "nightly.bkp"}, &Reply), 0);
  ASSERT_GE(Reply.size(), 5u);
  EXPECT_EQ(Reply[1], "nightly");
  // Item 3 is the table count and the names start at item 4, so the slice from 3 has the shape
  // NamesOf expects. The size check above keeps that slice in range.
  EXPECT_EQ(NamesOf({Reply.begin() + 3, Reply.end()}), std::vector<std::string>{"Tasks"});
  EXPECT_EQ(Tester.Request(REQUEST_BACKUPINFO, {C::I(Own), "../nightly.bkp"}), VORLEX_OSEACCES);
  // Tester holds every right, so this refusal comes from the path and not from missing rights.
  EXPECT_EQ(Tester.Request(REQUEST_RESTORE, {C::I(Own), "/etc/passwd", C::I<std::int32_t>(0),
                                             C::I<std::uint8_t>(0), C::I<std::uint8_t>(0)}),
            VORLEX_OSEACCES);

  C Reader(Port(), "Reader");
  EXPECT_EQ(Backup(Reader, Reader.OpenDatabase("Work"), "reader.bkp"), VORLEX_REMOTENOTAUTH);
  EXPECT_FALSE(std::filesystem::exists(WorkPath() + "/reader.bkp"));
}

TEST_F(MainPortTest, InMemoryDatabasesBelongToAUserAndAClient) {
  EXPECT_NE(MemoryPathOf("Tester", "PC1-5"), MemoryPathOf("Other", "PC1-5"));
  EXPECT_EQ(MemoryPathOf("Tester", "PC1-5"), MemoryPathOf("TESTER", "PC1-5"));
  EXPECT_NE(MemoryPathOf("Tester", "PC1-5"), MemoryPathOf("Tester", "PC1-6"));
  // Even a client name of 255 characters, with the user added, must give a path of at most 255.
  EXPECT_LE(MemoryPathOf("Tester", std::string(255, 'x')).size(), 255u);

  // In-memory files of several clients; one of them still has a session.
  TDataEngine& E = Engine->Engine();
  // Creates a file in the user's and client's in-memory path and closes it at once. The file
  // outlives its handle, which lets the checks below look for it by name.
  auto Make = [&](const std::string& User, const std::string& Client) {
    const std::string Name =
        MemoryPathOf(User, Client) + "/t" + E.FileSettings().TableDataExtension;
    TBaseFile* File = nullptr;
    const int Handle = E.CreateFile(Name, true, File, false, false);
    EXPECT_GT(Handle, 0) << Name;
    E.CloseFile(File, true, Handle);
    return Name;
  };
  const std::string Gone1 = Make("Tester", "PC1-11");
  // "PC12-3" goes too when "PC1" is asked for: the computer name matches as a prefix. The
  // lower-case user still counts as Tester.
  const std::string Gone2 = Make("tester", "PC12-3");
  const std::string OtherComputer = Make("Tester", "PC2-1");
  const std::string OtherUser = Make("Other", "PC1-11");
  const std::string Live = Make("Tester", "PC1-77");

  // TMainClient connects in its constructor, so a raw client is used to send its own connect
  // parameters with the name "PC1-77". It must stay in scope until the delete request, since its
  // session is what keeps Live.
  TRawClient Registered(Port());
  std::vector<std::string> Items;
  Registered.Send(REQUEST_CONNECTPARAMS, {C::I<std::int64_t>(42500), C::I<std::uint8_t>(0),
                                          "PC1-77", C::I<std::uint32_t>(1)});
  std::uint16_t Code = 0xFFFF;
  ASSERT_TRUE(Registered.Receive(Code, Items));
  ASSERT_EQ(Code, 0);
  ASSERT_EQ(Registered.Login("Tester", "Secret"), 0);

  C Client(Port(), "Tester");
  ASSERT_EQ(Client.Request(REQUEST_DELALLMEMTABLES, {"PC1"}), 0);
  EXPECT_FALSE(E.FileExists(Gone1, true, false));
  EXPECT_FALSE(E.FileExists(Gone2, true, false));
  EXPECT_TRUE(E.FileExists(OtherComputer, true, false));
  EXPECT_TRUE(E.FileExists(OtherUser, true, false));
  EXPECT_TRUE(E.FileExists(Live, true, false)) << "a registered session's tables stay";
}

}  // namespace
}  // namespace vorlex::testing
