/*
 * Tests the server as an object inside the test's process: the byte form of its log records, the
 * life of its sessions, its hold on the configuration file, and its starts, stops, threads and
 * descriptors. Tests that need other settings reset the engine, initialize it under another
 * configuration file name and carry on with the same log sink, so earlier records are still there
 * unless the test clears them. The server acts on its own threads, so tests poll a count for a
 * bounded time before they check what a disconnect or removal left behind.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_directories.h"
#include "engine/server/config/config_file_store.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

TEST(DataLogRecordTest, TheStoredFormHasItsFieldsAtTheirOffsets) {
  TDataLogRecord R;
  R.DateTime = 1.5;
  R.Category = 2;
  R.EventType = 15;
  R.Message = std::string(300, 'm');
  R.ServerVersion = 42500;
  R.ClientVersion = 42300;
  R.Address = "10.1.2.3";
  R.Encrypted = true;
  R.UserName = std::string(40, 'u');
  R.RequestCode = 20;
  R.RequestName = "REQUEST_LOGIN";
  R.ThreadID = 0x01020304;
  R.SessionID = 0xA0B0C0D0;
  const auto B = R.ToBytes();
  // The layout is fixed: a text field is a length byte and then a fixed space for the characters.
  // The message has its length at 10 and 255 characters at 11 to 265; the versions start at 266.
  ASSERT_EQ(B.size(), 416u);
  const std::uint8_t DateTime[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(std::memcmp(B.data(), DateTime, 8), 0);
  EXPECT_EQ(B[8], 2);
  EXPECT_EQ(B[9], 15);
  EXPECT_EQ(B[10], 255);
  EXPECT_EQ(B[265], 'm');
  // Two 8-byte integers, lowest byte first: 42500 is 0xA604 and gives 04 A6, 42300 is 0xA53C and
  // gives 3C A5.
  const std::uint8_t Versions[16] = {0x04, 0xA6, 0, 0, 0, 0, 0, 0, 0x3C, 0xA5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(B.data() + 266, Versions, 16), 0);
  EXPECT_EQ(B[282], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(B.data()) + 283, 8), "10.1.2.3");
  // The address has 60 bytes from 283, however short the text is, so this flag stays at 343.
  EXPECT_EQ(B[343], 1);
  // The 40 characters are cut to the 30 that fit, at 345 to 374, so the request code follows at
  // 375.
  EXPECT_EQ(B[344], 30);
  EXPECT_EQ(B[375], 20);
  EXPECT_EQ(B[376], 0);
  EXPECT_EQ(B[377], 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(B.data()) + 378, 13), "REQUEST_LOGIN");
  const std::uint8_t Ids[8] = {4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(std::memcmp(B.data() + 408, Ids, 8), 0);
  const TDataLogRecord Back = TDataLogRecord::FromBytes(B);
  EXPECT_EQ(Back.Message.size(), 255u);
  EXPECT_EQ(Back.UserName.size(), 30u);
  EXPECT_EQ(Back.SessionID, R.SessionID);
  EXPECT_EQ(Back.RequestName, "REQUEST_LOGIN");
}

TEST_F(ServerTest, LogRecordsCarryTheRequestNameAndCutTexts) {
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Raw.Connect(42300, Items), 0);
  // Held to the end of the test, because Found points into Records and an appended record could
  // move the vector's elements.
  std::lock_guard<std::mutex> Guard(Log.Lock);
  const auto Found = std::find_if(Log.Records.begin(), Log.Records.end(),
                                  [](const auto& R) { return R.Message == "Connection accepted"; });
  ASSERT_NE(Found, Log.Records.end());
  EXPECT_EQ(Found->RequestName, "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(Found->ClientVersion, 42300);
  EXPECT_EQ(Found->ServerVersion, 42500);
  EXPECT_EQ(Found->Address, "127.0.0.1");
  EXPECT_NE(Found->SessionID, 0u);
  EXPECT_NE(Found->ThreadID, 0u);
}

TEST_F(ServerTest, EachSessionHasAPrivateDirectoryRemovedWithIt) {
  TDataSession* S = NewClient();
  S->Connect();
  S->Login();
  TServerSessionInfo Info;
  // Sessions are numbered from 1; 0 and one past the count are refused.
  ASSERT_TRUE(Server().GetServerSessionInfo(1, Info));
  EXPECT_FALSE(Server().GetServerSessionInfo(0, Info));
  EXPECT_FALSE(Server().GetServerSessionInfo(2, Info));
  EXPECT_EQ(Info.UserName, "Tester");
  EXPECT_EQ(Info.Address, "127.0.0.1");
  // The one directory under the temporary directory.
  std::vector<std::string> Made;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory.Path()))
    if (Entry.is_directory()) Made.push_back(Entry.path().string());
  ASSERT_EQ(Made.size(), 1u);
  struct stat Mode {};
  ASSERT_EQ(::stat(Made[0].c_str(), &Mode), 0);
  EXPECT_EQ(Mode.st_mode & 0777, 0700u);
  EXPECT_TRUE(Server().RemoveServerSession(Info.Handle));
  // The removal may finish after the call returns, so this waits up to 250 times 20 ms, 5 seconds.
  for (int I = 0; I < 250 && Server().GetServerSessionCount() != 0; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Server().GetServerSessionCount(), 0);
  // Not waited for: the directory and the user's connection must already be gone when the session
  // count reads 0.
  EXPECT_FALSE(std::filesystem::exists(Made[0]));
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 0);
}

TEST_F(ServerTest, TheSweepKeepsTheFirstDeadSessionsUpToTheCountAndAge) {
  using namespace std::chrono;
  const auto Start = system_clock::now();
  // Holds the engine's clock at Start so that a session's age is exactly what the cases set; the
  // real sleeps below still pass.
  TFixedClockScope Clock(Start);
  // Three logged-in sessions, then their connections lost.
  for (int I = 0; I < 3; ++I) {
    TDataSession* S = NewClient();
    S->Connect();
    S->Login();
    S->Disconnect();
  }
  // The server may notice a lost connection only after Disconnect returns. The session stays,
  // detached, so the connected count falls to 0 while the session count remains 3.
  for (int I = 0; I < 250 && Server().GetServerConnectedSessionCount() != 0; ++I)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(Server().GetServerSessionCount(), 3);
  struct TCase {
    std::uint16_t MaxDead;
    std::uint16_t Expiration;
    seconds Later;
    int Left;
  };
  // The cases run on the same three sessions in turn. At an age of exactly 43200 seconds, equal to
  // the limit, none goes; at age 0 a limit of 2 removes one of three; at 43201 the two left are
  // too old. That makes 0 + 1 + 2 = 3 removals in the log.
  for (const TCase Case : {TCase{64, 43200, seconds(43200), 3}, TCase{2, 43200, seconds(0), 2},
                           TCase{64, 43200, seconds(43201), 0}}) {
    SetConfig([&](TServerConfigValues& C) {
      C.MaxDeadSessions = Case.MaxDead;
      C.DeadSessionExpiration = Case.Expiration;
      C.DeadSessionInterval = 0;
    });
    OSSetFixedTime(Start + Case.Later);
    Server().CheckForDeadServerSessions();
    EXPECT_EQ(Server().GetServerSessionCount(), Case.Left);
  }
  EXPECT_EQ(Log.Count("Dead session removed"), 3);
}

TEST_F(ServerTest, MaxDeadSessionsZeroRemovesEveryDetachedSession) {
  TDataSession* S = NewClient();
  S->Connect();
  S->Login();
  TDataSession* Kept = NewClient();
  Kept->Connect();
  Kept->Login();
  S->Disconnect();
  for (int I = 0; I < 250 && Server().GetServerConnectedSessionCount() != 1; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetConfig([](TServerConfigValues& C) {
    C.MaxDeadSessions = 0;
    C.DeadSessionExpiration = 0;
  });
  // With a limit of 0 the detached session goes in the first sweep; Kept still has its connection
  // and does not count as dead.
  Server().CheckForDeadServerSessions();
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
  // The connected one is never dead.
  Kept->SetLockWait(333);
}

TEST_F(ServerTest, StartAndStopAreLoggedOnceAndUpTimeIsMinusOneWhileStopped) {
  EXPECT_GE(Server().GetUpTime(), 0);
  Server().StartMainServer();
  EXPECT_EQ(Log.Count("Starting server on address 127.0.0.1 and port " + std::to_string(Port())),
            1);
  Server().StopMainServer();
  Server().StopMainServer();
  EXPECT_EQ(Server().GetUpTime(), -1);
  EXPECT_EQ(Server().GetServerConnectedSessionCount(), 0);
  std::lock_guard<std::mutex> Guard(Log.Lock);
  int Stops = 0;
  for (const auto& R : Log.Records) Stops += R.Message.rfind("Stopping server", 0) == 0 ? 1 : 0;
  EXPECT_EQ(Stops, 1);
}

// Two servers on one configuration file would each save their own over the
// other's. A second one, here in the same process (a second process is
// refused alike: host_test), is refused before it reads or writes anything,
// naming the folder; the first serves on, and once it is gone a server is
// made on the file again and finds what the first saved.
TEST_F(ServerTest, ASecondServerOnTheSameConfigurationFileIsRefused) {
  TDataEngine& E = Engine->Engine();
  E.AddServerUser("Ann", "her secret", "", false, 4);
  E.AddServerUser("Bob", "his secret", "", false, 4);
  // Taken as bytes before the attempt, so that the comparison afterwards shows that the refused
  // server wrote neither file.
  const std::vector<std::uint8_t> File = FileBytes("server.scf");
  const std::vector<std::uint8_t> Previous = FileBytes("server.scb");
  ASSERT_FALSE(File.empty());
  ASSERT_FALSE(Previous.empty());
  TDataServerSettings Settings;
  Settings.MainAddress = "127.0.0.1";
  Settings.ConfigFileName = PathOf("server");
  Settings.ConfigPassword = "config secret";
  try {
    TDataServer Second(E, Settings);
    ADD_FAILURE() << "a second server was made";
  } catch (const EConfigFileInUse& Error) {
    const std::string Folder = std::filesystem::canonical(Directory.Path()).string();
    EXPECT_EQ(std::string(Error.what()), "another server uses the folder " + Folder +
                                             ": it holds the configuration file " + Folder +
                                             "/server.scf");
  }
  EXPECT_EQ(FileBytes("server.scf"), File);
  EXPECT_EQ(FileBytes("server.scb"), Previous);
  TRawClient Client(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Client.Connect(42500, Items), 0);
  EXPECT_EQ(Client.Login("Ann", "her secret"), 0);

  // Gives up the fixture's server and with it the hold on the folder; with it still in place, the
  // next line would throw EConfigFileInUse.
  E.Reset();
  TDataServer Next(E, Settings);
  TConfigUserSettings Bob;
  EXPECT_TRUE(Next.Configuration().GetUser("Bob", Bob));
}

// A folder where no lock file can be made cannot take a saved
// configuration either: the server runs, and a change it cannot save is
// refused with the write error and logged.
TEST_F(ServerTest, AServerWhoseConfigurationFolderIsMissingRunsAndLogsTheFailedSave) {
  TDataEngine& E = Engine->Engine();
  E.Reset();
  TDataServerSettings Settings;
  Settings.MainAddress = "127.0.0.1";
  // The folder does not exist, and the check near the end shows that the server does not make it.
  Settings.ConfigFileName = PathOf("missing/server");
  E.Initialize(TestLockFileName, Settings);
  EXPECT_EQ(ErrorCodeOf([&] { E.AddServerUser("Cy", "a secret", "", false, 4); }), VORLEX_WRITEERR);
  TConfigUserSettings Cy;
  // A failed save leaves no trace in memory either: the user cannot be found afterwards.
  EXPECT_FALSE(Server().Configuration().GetUser("Cy", Cy));
  E.Reset();
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
  std::lock_guard<std::mutex> Guard(Log.Lock);
  EXPECT_TRUE(std::any_of(Log.Records.begin(), Log.Records.end(), [](const auto& Record) {
    return Record.Message.rfind("Server could not save configuration file to disk - ", 0) == 0;
  }));
}

TEST_F(ServerTest, BuiltInPasswordsAreWarnedOfAtEachStart) {
  TDataEngine& E = Engine->Engine();
  E.Reset();
  TDataServerSettings Settings;
  Settings.MainAddress = "127.0.0.1";
  Settings.EncryptionPassword = "quibmarzent";
  // A new file with no user added, and ConfigPassword is left as it is by default, so the three
  // conditions hold together.
  Settings.ConfigFileName = PathOf("defaults");
  E.Initialize(TestLockFileName, Settings);
  E.StartMainServer();
  E.StopMainServer();
  E.StartMainServer();
  // Log also holds the fixture's start, which had passwords of its own and added no warning: the
  // two starts here make 2 of each.
  for (const char* Text : {"Default user password in use", "Default encryption password in use",
                           "Default configuration password in use"})
    EXPECT_EQ(Log.Count(Text), 2) << Text;
}

TEST_F(ServerTest, AFailedStartIsAnnouncedAndEveryAdminStopIsLogged) {
  // A listener on port 0 gets a free port from the system. It stays open through both starts, so
  // binding the same port again fails with EADDRINUSE.
  int Taken = OSSocketListen("127.0.0.1", 0, 1);
  ASSERT_NE(Taken, OSInvalidSocket);
  const std::string Port = std::to_string(OSSocketLocalPort(Taken));
  TDataEngine& E = Engine->Engine();
  E.Reset();
  {
    std::lock_guard<std::mutex> Guard(Log.Lock);
    Log.Records.clear();
  }
  TDataServerSettings Settings;
  Settings.MainAddress = "127.0.0.1";
  Settings.MainPort = OSSocketLocalPort(Taken);
  Settings.AdminAddress = "127.0.0.1";
  Settings.AdminPort = OSSocketLocalPort(Taken);
  Settings.ConfigFileName = PathOf("taken");
  E.Initialize(TestLockFileName, Settings);
  // The error keeps its code and names the port and the system's reason.
  try {
    E.StartMainServer();
    ADD_FAILURE() << "started on a port already held";
  } catch (const EVORLEXEngineError& Error) {
    EXPECT_EQ(Error.ErrorCode, VORLEX_REMOTECONNECT);
    EXPECT_EQ(Error.ErrorServerAddress, "127.0.0.1:" + Port);
    EXPECT_EQ(Error.SocketErrorCode, EADDRINUSE);
    EXPECT_EQ(Error.ErrorMessage,
              "Address already in use (socket error " + std::to_string(EADDRINUSE) + ")");
  }
  EXPECT_ANY_THROW(E.StartAdminServer());
  EXPECT_EQ(Server().MainPort(), 0);
  EXPECT_EQ(Server().GetUpTime(), -1);
  OSSocketClose(Taken);
  std::vector<std::string> Messages;
  {
    // The lock ends with this block because Log.Count takes it again further down; holding it
    // there would deadlock.
    std::lock_guard<std::mutex> Guard(Log.Lock);
    for (const auto& R : Log.Records)
      if (R.EventType == leServerStart) Messages.push_back(R.Message.substr(0, 40));
  }
  const std::vector<std::string> Expected = {
      ("Starting server on address 127.0.0.1 and port " + Port).substr(0, 40),
      "Internal error starting server [",
      ("Starting admin server on address 127.0.0.1 and port " + Port).substr(0, 40),
      "Internal error starting admin server [",
  };
  ASSERT_EQ(Messages.size(), Expected.size());
  for (std::size_t I = 0; I < Expected.size(); ++I)
    EXPECT_EQ(Messages[I].substr(0, Expected[I].size()), Expected[I]);
  EXPECT_EQ(Log.Count("Internal error starting server [VORLEX Engine Error # 11280 A connection "
                      "to the database server at '127.0.0.1:" +
                      Port + "' cannot be established: Address already in use (socket error " +
                      std::to_string(EADDRINUSE) + ")]"),
            1);

  // Neither call has a running admin server to stop, yet both are logged, unlike a repeated
  // StopMainServer, which adds no record.
  Server().StopAdminServer();
  Server().StopAdminServer();
  EXPECT_EQ(Log.Count("Stopping admin server on address 127.0.0.1 and port " + Port), 2);
}

// Connections one after another reuse the threads the cache keeps: the
// records name the system thread that served each connection, and every
// connection thread runs one step below the process's priority.
TEST_F(ServerTest, AThreadCacheOfFourServesFiftyConnectionsInTurnOnAFewThreads) {
  TDataEngine& E = Engine->Engine();
  E.Reset();
  TDataServerSettings Settings;
  Settings.MainAddress = "127.0.0.1";
  Settings.MainThreadCacheSize = 4;
  Settings.EncryptionPassword = "not the default";
  Settings.ConfigFileName = PathOf("cached");
  E.Initialize(TestLockFileName, Settings);
  E.StartMainServer();
  auto Records = [&](const std::string& Message) {
    std::lock_guard<std::mutex> Guard(Log.Lock);
    std::vector<TDataLogRecord> Found;
    for (const auto& R : Log.Records)
      if (R.Message == Message) Found.push_back(R);
    return Found;
  };
  const std::size_t AcceptedBefore = Records("Connection accepted").size();
  const int BaseNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  for (std::size_t I = 0; I < 50; ++I) {
    {
      // Each from an address of its own: the log keeps the acceptance of
      // only the first few connections of an address that end before a
      // login.
      TRawClient Raw(Port(), "127.0.1." + std::to_string(I + 1));
      ASSERT_TRUE(Raw.Open());
      std::vector<std::string> Items;
      ASSERT_EQ(Raw.Connect(42500, Items), 0);
      // The check runs while Raw is open, so its thread still exists to be asked. On Linux a
      // higher nice value means a lower priority; at 19, the highest, there is no step below and
      // the check is left out.
      if (I == 0 && BaseNice < 19) {
        const std::uint32_t Thread = Records("Connection accepted").back().ThreadID;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(Thread)), BaseNice + 1);
      }
    }
    // A session that never logged in goes with its connection.
    for (int Wait = 0; Server().GetServerSessionCount() > 0 && Wait < 500; ++Wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<TDataLogRecord> Accepted = Records("Connection accepted");
  ASSERT_EQ(Accepted.size(), AcceptedBefore + 50);
  std::set<std::uint32_t> Threads;
  for (std::size_t I = AcceptedBefore; I < Accepted.size(); ++I)
    Threads.insert(Accepted[I].ThreadID);
  // Fifty connections in turn may use the four cached threads and one more; a thread made for each
  // connection could give up to fifty IDs.
  EXPECT_LE(Threads.size(), 5u);
}

// The descriptors the process holds.
std::size_t OpenDescriptors() {
  // The iterator's own descriptor on the folder is counted too. It adds one to each result, so
  // results can still be compared.
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++Count;
  return Count;
}

// A burst of connections that end at once leaves no descriptor open once it
// is over, with no later client to set off a clean-up; the threads the
// cache keeps hold none, and serve the next client. Each connection of the
// burst is answered before they all close, so the server holds all of them.
TEST_F(ServerTest, ABurstOfConnectionsLeavesNoDescriptorOpenOnceItIsOver) {
  constexpr std::size_t Burst = 300;
  // Both ends of a connection are in this process, so 300 connections need about 600 descriptors;
  // 1200 leaves room.
  if (OSSocketRaiseDescriptorLimit(4 * Burst) < 4 * Burst)
    GTEST_SKIP() << "too few descriptors for the burst";
  TDataEngine& E = Engine->Engine();
  E.Reset();
  TDataServerSettings Settings;
  Settings.MainAddress = "127.0.0.1";
  Settings.MainThreadCacheSize = 8;
  // None of the connections logs in and they come from one address, so both limits must allow 300;
  // they are set to 600.
  Settings.MaxWaitingLogins = 2 * Burst;
  Settings.MaxWaitingLoginsPerAddress = 2 * Burst;
  Settings.EncryptionPassword = "not the default";
  Settings.ConfigFileName = PathOf("burst");
  E.Initialize(TestLockFileName, Settings);
  E.StartMainServer();
  // Taken once the server runs, so its listening socket is part of the count and not mistaken for
  // a leak.
  const std::size_t Before = OpenDescriptors();
  {
    std::vector<std::unique_ptr<TRawClient>> Connections;
    for (std::size_t I = 0; I < Burst; ++I) {
      Connections.push_back(std::make_unique<TRawClient>(Port()));
      std::vector<std::string> Items;
      ASSERT_EQ(Connections.back()->Connect(42500, Items), 0) << I;
    }
  }
  std::size_t Now = OpenDescriptors();
  for (int Wait = 0; Now > Before && Wait < 1000; ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Now = OpenDescriptors();
  }
  EXPECT_LE(Now, Before);
  TRawClient Next(Port());
  std::vector<std::string> Items;
  EXPECT_EQ(Next.Connect(42500, Items), 0);
}

// Sets the flag in the constructor because GoogleTest runs it before SetUp, which copies the flag
// into the settings the server is made from.
class EncryptedOnlyTest : public ServerTest {
 protected:
  EncryptedOnlyTest() { EncryptedOnly = true; }
};

TEST_F(EncryptedOnlyTest, APlainConnectionIsRefusedAndAnEncipheredOneWorks) {
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  EXPECT_EQ(Raw.Connect(42500, Items), VORLEX_REMOTEENCRYPTREQ);
  EXPECT_TRUE(Log.Has("Connection rejected, encrypted connection required"));
  TDataSession* S = NewClient();
  S->SetIsEncrypted(true);
  S->Connect();
  S->Login();
  S->SetLockWait(321);
  EXPECT_TRUE(S->LoggedIn);
}

}  // namespace
}  // namespace vorlex::testing
