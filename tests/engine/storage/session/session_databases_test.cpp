// The session's open databases: shared by path (and optionally name) with use
// counts, the in-memory database, and the remote road's handles.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/foundation/os/os_identity.h"
#include "engine/storage/database/data_directory.h"
#include "tests/engine/storage/session/session_fixture.h"

namespace vorlex::testing {
namespace {

using DatabaseTest = SessionTest;

// The lambda takes unsigned char because toupper is undefined for negative values other than EOF,
// which a plain char may hold for bytes above 127.
std::string Upper(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
  return Text;
}

// Each open of the same path returns the same object and adds one to its use count, and each close
// takes one off. The object leaves the session's list only when the count runs out.
TEST_F(DatabaseTest, OneDirectoryIsSharedUntilTheLastClose) {
  const std::string Path = Directory.Path();
  TDataDirectory* First = Session->OpenDataDirectory("main", Path, true, false, false);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Session, Session);
  EXPECT_EQ(First->DataDirectoryName, "main");
  EXPECT_EQ(First->DataDirectoryPath, Path + "/");
  EXPECT_EQ(First->UseCount, 1);
  EXPECT_TRUE(First->KeepTablesOpen);

  // Blanks and a trailing separator do not matter; neither does the name
  // unless asked for.
  EXPECT_EQ(Session->OpenDataDirectory("other", "  " + Path + "/ ", false, false, false), First);
  EXPECT_EQ(Session->OpenDataDirectory("other", Path, false, false, false), First);
  EXPECT_EQ(First->UseCount, 3);
  // The later opens passed false for keeping tables open, but that does not undo the true given by
  // the first.
  EXPECT_TRUE(First->KeepTablesOpen);
  EXPECT_EQ(Session->DataDirectories.size(), 1u);

  // A path spelled in another case is another directory on disk.
  TDataDirectory* Other = Session->OpenDataDirectory("main", Upper(Path), false, false, false);
  EXPECT_NE(Other, First);
  EXPECT_EQ(Other->DataDirectoryPath, Upper(Path) + "/");
  Session->CloseDataDirectory(Other, false);
  EXPECT_EQ(Session->DataDirectories.size(), 1u);

  // Three opens made the count 3, so two closes bring it to 1 and the directory stays open. The
  // third removes it, and First is not used after that.
  Session->CloseDataDirectory(First, false);
  Session->CloseDataDirectory(First, false);
  EXPECT_EQ(First->UseCount, 1);
  EXPECT_TRUE(Session->GetHasOpenDirectories());
  Session->CloseDataDirectory(First, false);
  EXPECT_FALSE(Session->GetHasOpenDirectories());
}

// With the last argument true, the name must match as well as the path. Names are compared without
// outer blanks and without case, so " MAIN " finds "Main", while "Other" gets its own object on
// the same path.
TEST_F(DatabaseTest, RequireSameNameSeparatesNamesIgnoringCase) {
  TDataDirectory* Main = Session->OpenDataDirectory("Main", Directory.Path(), false, false, true);
  EXPECT_EQ(Session->OpenDataDirectory(" MAIN ", Directory.Path(), false, false, true), Main);
  TDataDirectory* Other = Session->OpenDataDirectory("Other", Directory.Path(), false, false, true);
  EXPECT_NE(Other, Main);
  EXPECT_EQ(Main->UseCount, 2);
  EXPECT_EQ(Other->UseCount, 1);
  EXPECT_EQ(Session->DataDirectories.size(), 2u);
}

TEST_F(DatabaseTest, EmptyPathIsTheCurrentDirectory) {
  // Declared before the open so that it outlives the close below; the process returns to its
  // former directory only when the test ends.
  const TScopedCurrentDirectory Here(Directory.Path());
  TDataDirectory* Current = Session->OpenDataDirectory("here", "  ", false, false, false);
  EXPECT_EQ(Current->DataDirectoryPath, OSGetCurrentDirectory() + "/");
  EXPECT_TRUE(std::filesystem::exists(Directory / "vorlex.lck"));
  Session->CloseDataDirectory(Current, false);
}

// The name "Memory" in any case selects the in-memory database, whose path stays empty instead of
// becoming the current directory.
TEST_F(DatabaseTest, MemoryDatabaseWithoutPathIsSharedInAnyCase) {
  TDataDirectory* Memory = Session->OpenDataDirectory("Memory", "", false, false, false);
  EXPECT_TRUE(Memory->GetInMemory());
  EXPECT_EQ(Memory->DataDirectoryPath, "");
  EXPECT_EQ(Session->OpenDataDirectory("MEMORY", "", false, false, false), Memory);
  EXPECT_EQ(Memory->UseCount, 2);
}

// An equal path is not enough for sharing when one database is in memory and the other on disk.
// Opening by the memory name again, in another case, still finds the memory object.
TEST_F(DatabaseTest, MemoryDatabaseNeverStandsInForADiskDatabase) {
  const std::string Path = Directory.Path() + "/";
  TDataDirectory* Memory = Session->OpenDataDirectory("memory", Path, false, false, false);
  EXPECT_EQ(Memory->DataDirectoryPath, Path);
  TDataDirectory* Disk = Session->OpenDataDirectory("disk", Path, false, false, false);
  EXPECT_NE(Disk, Memory);
  EXPECT_FALSE(Disk->GetInMemory());
  EXPECT_EQ(Session->OpenDataDirectory("Memory", Path, false, false, false), Memory);
}

TEST_F(DatabaseTest, ClosingAStrangerOrAnUnusedDatabaseDoesNothing) {
  TDataDirectory* Open = Session->OpenDataDirectory("main", Directory.Path(), false, false, false);
  // Built directly and never opened through the session, so it is not in the session's list. Its
  // use count staying at 1 shows that the close left it alone.
  TDataDirectory Stranger(Session, "x", Directory.Path() + "/");
  Stranger.UseCount = 1;
  Session->CloseDataDirectory(&Stranger, false);
  EXPECT_EQ(Stranger.UseCount, 1);

  // A count of 0 is forced by hand. The close must neither take it below zero nor drop the
  // directory from the list.
  Open->UseCount = 0;
  Session->CloseDataDirectory(Open, false);
  ASSERT_EQ(Session->DataDirectories.size(), 1u);
  // Puts the real count back before TearDown closes the session.
  Open->UseCount = 1;
}

TEST_F(DatabaseTest, ClosingTheSessionFreesOpenDatabases) {
  Session->OpenDataDirectory("main", Directory.Path(), false, false, false);
  Session->OpenDataDirectory("Memory", "", false, false, false);
  Session->AddPassword("kept");
  Engine->Engine().CloseDataSession(Session);
  // The session is gone after the close, and the null keeps TearDown from closing it a second
  // time.
  Session = nullptr;
  EXPECT_TRUE(Engine->Engine().GetSessions().empty());
}

// On the remote road the name identifies a database and the given path is dropped. Every open asks
// the server, but a known name only raises the use count of the existing object, and the server
// hears of a close only when the last use ends.
TEST_F(DatabaseTest, RemoteOpenAsksTheServerOnceAndSharesByName) {
  GoRemote(true);
  Remote.OpenReadOnly = true;
  TDataDirectory* Sales = Session->OpenDataDirectory("Sales", "ignored", true, false, false);
  EXPECT_TRUE(Remote.HeldRequestLock);
  // The recording road hands out handles starting at 7.
  EXPECT_EQ(Sales->RemoteHandle, 7u);
  EXPECT_TRUE(Sales->ReadOnly);
  EXPECT_TRUE(Sales->KeepTablesOpen);
  EXPECT_EQ(Sales->DataDirectoryPath, "");

  // The server is asked again, but the session keeps one object per name.
  EXPECT_EQ(Session->OpenDataDirectory("SALES", "", false, false, false), Sales);
  EXPECT_EQ(Sales->UseCount, 2);
  EXPECT_EQ(Remote.Calls, (std::vector<std::string>{"open:Sales:keep", "open:SALES"}));

  Session->CloseDataDirectory(Sales, false);
  EXPECT_EQ(Remote.Calls.size(), 2u);
  Session->CloseDataDirectory(Sales, false);
  // The second open was answered with handle 8, yet the close carries 7: the object keeps the
  // handle from its first open.
  EXPECT_EQ(Remote.Calls.back(), "close:7");
  EXPECT_FALSE(Session->GetHasOpenDirectories());
}

// A server error during the open reaches the caller, and no half-opened object may stay in the
// session's list.
TEST_F(DatabaseTest, RemoteOpenRefusedLeavesNoDatabase) {
  GoRemote(true);
  Remote.FailOn = {"open"};
  EXPECT_EQ(ErrorCodeOf([&] { Session->OpenDataDirectory("Sales", "", false, false, false); }),
            11288);
  EXPECT_FALSE(Session->GetHasOpenDirectories());
}

// Unlike a failed open, a failed close is kept from the caller, and the directory is still removed
// from the session.
TEST_F(DatabaseTest, RemoteCloseNeverFails) {
  GoRemote(true);
  TDataDirectory* Sales = Session->OpenDataDirectory("Sales", "", false, false, false);
  Remote.FailOn = {"close"};
  EXPECT_NO_THROW(Session->CloseDataDirectory(Sales, false));
  EXPECT_FALSE(Session->GetHasOpenDirectories());
  // The request lock was given back on the failing road.
  EXPECT_TRUE(Session->RequestLock.Mutex.try_lock());
  Session->RequestLock.Mutex.unlock();
}

// The fourth argument of the open and the second of the close keep the server out of it. Sharing
// by name and counting uses work as usual, but no request is recorded, even for the last close.
TEST_F(DatabaseTest, RemoteNamingWithoutRequestsSendsNothing) {
  GoRemote(true);
  TDataDirectory* Result = Session->OpenDataDirectory("Results", "", true, true, false);
  EXPECT_EQ(Session->OpenDataDirectory(" results ", "", false, true, false), Result);
  EXPECT_EQ(Result->UseCount, 2);
  EXPECT_EQ(Result->DataDirectoryPath, "");
  Session->CloseDataDirectory(Result, true);
  Session->CloseDataDirectory(Result, true);
  EXPECT_TRUE(Remote.Calls.empty());
  EXPECT_FALSE(Session->GetHasOpenDirectories());
}

}  // namespace
}  // namespace vorlex::testing
