// Connections that never log in, and connections that are slow or silent:
// strangers can neither keep users out nor stay past the login time-out,
// a frame may take as long as its bytes keep coming, and an idle
// connection ends at the configuration's time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "engine/server/connection/login_limits.h"
#include "engine/server/log/login_closure_throttle.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

using R = TRawClient;

constexpr const char* TimedOutText = "Connection closed, no login within the login time-out";
constexpr const char* CrowdedOutText =
    "Connection closed, too many connections waiting for a login";

void Pause(int Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// A request frame of Code with Items, as a client sends it.
std::vector<std::uint8_t> FrameOf(std::uint16_t Code, const std::vector<std::string>& Items) {
  TFramePacker P;
  P.BeginPack();
  for (const auto& Item : Items) P.PackText(Item);
  P.EndPack({.Code = Code});
  return {P.Data(), P.Data() + P.Total()};
}

// Session parameters: a request any logged-in client may send, answered
// with code 0.
std::vector<std::string> SessionParams() {
  return {R::Item<std::uint8_t>(0),    R::Item<std::uint8_t>(0), R::Item<std::uint8_t>(5),
          R::Item<std::uint16_t>(100), R::Item<std::uint8_t>(0), R::Item<std::uint16_t>(10)};
}

class ConnectionLimitsTest : public ServerTest {
 protected:
  ConnectionLimitsTest() {
    AdjustSettings = [](TDataServerSettings& Settings) { Settings.LoginTimeout = 2; };
  }
  // 2,000 connections from 127.0.0.2 that never log in, silent or each with
  // a connection request, while a user logs in (below).
  void FloodWithoutLogins(bool SendsConnectionRequests);
  // A client that connected and logged in as Tester.
  std::unique_ptr<TRawClient> User() {
    auto Client = std::make_unique<TRawClient>(Port());
    std::vector<std::string> Items;
    EXPECT_EQ(Client->Connect(42500, Items), 0);
    EXPECT_EQ(Client->Login("Tester", "Secret"), 0);
    return Client;
  }
  // The count of log records of the Texts, once it reaches Expected or a
  // few seconds have passed (a thread logs its closure after closing).
  int LoggedOnce(const std::vector<std::string>& Texts, int Expected) {
    int Count = 0;
    for (int Try = 0; Try < 250; ++Try) {
      Count = 0;
      for (const std::string& Text : Texts) Count += Log.Count(Text);
      if (Count >= Expected) break;
      Pause(20);
    }
    return Count;
  }
  // The log records of Text all name the client's address.
  void ExpectAddressed(const std::string& Text) {
    std::lock_guard<std::mutex> Guard(Log.Lock);
    for (const auto& Record : Log.Records) {
      if (Record.Message == Text) {
        EXPECT_EQ(Record.Address, "127.0.0.1");
      }
    }
  }
};

// Five strangers connect and never log in: four ping, one trickles a frame
// a byte at a time. MaxConnections is 5, yet a user logs in among them; the
// strangers are closed at the login time-out, which neither pings nor bytes
// extend, and the user stays.
TEST_F(ConnectionLimitsTest, StrangersWhoNeverLogInKeepNoUserOutAndLeaveAtTheLoginTimeOut) {
  SetConfig([](TServerConfigValues& C) { C.MaxConnections = 5; });
  std::vector<std::unique_ptr<TRawClient>> Strangers;
  for (int I = 0; I < 5; ++I) {
    Strangers.push_back(std::make_unique<TRawClient>(Port()));
    std::vector<std::string> Items;
    ASSERT_EQ(Strangers.back()->Connect(42500, Items), 0) << I;
  }
  std::unique_ptr<TRawClient> Tester = User();
  const std::vector<std::uint8_t> Trickled = FrameOf(REQUEST_PING, {std::string(40, 'p')});
  for (std::size_t Step = 0; Step < 14; ++Step) {
    for (int I = 0; I < 4; ++I) Strangers[I]->Send(REQUEST_PING, {});
    Strangers[4]->SendBytes({Trickled[Step]});
    Pause(200);
  }
  for (auto& Stranger : Strangers) EXPECT_TRUE(Stranger->Closed());
  EXPECT_EQ(LoggedOnce({TimedOutText}, 5), 5);
  ExpectAddressed(TimedOutText);
  EXPECT_EQ(Tester->Request(REQUEST_SESSIONPARAMS, SessionParams()), 0);
}

// MaxConnections still bounds the sessions that logged in: the login beyond
// it is refused with 11282 and its connection closed.
TEST_F(ConnectionLimitsTest, MaxConnectionsIsCheckedAtLogin) {
  SetConfig([](TServerConfigValues& C) { C.MaxConnections = 1; });
  std::unique_ptr<TRawClient> First = User();
  TRawClient Second(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Second.Connect(42500, Items), 0);
  EXPECT_EQ(Second.Login("Tester", "Secret"), VORLEX_REMOTEMAXCONNECT);
  EXPECT_TRUE(Second.Closed());
  EXPECT_TRUE(Log.Has("Connection rejected, max connections reached"));
  EXPECT_EQ(First->Request(REQUEST_SESSIONPARAMS, SessionParams()), 0);
}

// More silent connections than the listener serves at once: the oldest
// waiting ones make room for newer ones, so a user still logs in, and every
// stranger is gone by the login time-out. The log names why the first few
// were closed and counts the others, in a report written at the latest when
// the port stops.
TEST_F(ConnectionLimitsTest, ASilentCrowdLargerThanTheListenersCapKeepsNoUserOut) {
  constexpr int Crowd = 1100;
  if (OSSocketRaiseDescriptorLimit(2 * Crowd + 512) < 2 * Crowd + 512)
    GTEST_SKIP() << "too few descriptors for the crowd";
  std::vector<std::unique_ptr<TRawClient>> Strangers;
  for (int I = 0; I < Crowd; ++I) {
    Strangers.push_back(std::make_unique<TRawClient>(Port()));
    ASSERT_TRUE(Strangers.back()->Open()) << I;
  }
  std::unique_ptr<TRawClient> Tester = User();
  int Closed = 0;
  for (auto& Stranger : Strangers) Closed += Stranger->Closed() ? 1 : 0;
  EXPECT_EQ(Closed, Crowd);
  EXPECT_EQ(Tester->Request(REQUEST_SESSIONPARAMS, SessionParams()), 0);
  Server().StopMainServer();
  const int Named = Log.Count(TimedOutText) + Log.Count(CrowdedOutText);
  EXPECT_LE(Named, static_cast<int>(TLoginClosureThrottleOptions{}.KeptPerAddress));
  EXPECT_GT(Log.Count(CrowdedOutText), 0);
  ExpectAddressed(CrowdedOutText);
  EXPECT_EQ(Named + Log.ClosuresReported("127.0.0.1"), static_cast<std::uint64_t>(Crowd));
}

// Waits a few seconds at most for the server to close Socket, then closes
// it.
void CloseAfterTheServer(int Socket) {
  pollfd Entry{Socket, POLLIN, 0};
  ::poll(&Entry, 1, 5000);
  ::close(Socket);
}

// A stranger at 127.0.0.2 opens 2,000 connections that never log in, while
// a user at 127.0.0.1 logs in: the user gets in, and the stranger's
// closures take the lines of the first few and one report of the others,
// which the stop of the port writes at the latest; no closure goes
// uncounted. A stranger that sends a connection request on each (which the
// server accepts) writes no more than a silent one: once its closures are
// only counted, its acceptances are left out too.
void ConnectionLimitsTest::FloodWithoutLogins(bool SendsConnectionRequests) {
  constexpr int Flood = 2000;
  constexpr std::size_t KeptOpen = 32;
  const std::vector<std::uint8_t> Request =
      FrameOf(REQUEST_CONNECTPARAMS, {R::Item<std::int64_t>(42500), R::Item<std::uint8_t>(0),
                                      "stranger", R::Item<std::uint32_t>(7)});
  std::atomic<int> Opened{0};
  std::atomic<bool> Refused{false};
  std::thread Stranger([&] {
    std::deque<int> Open;
    for (int I = 0; I < Flood && !Refused; ++I) {
      const int Socket = ConnectFrom("127.0.0.2", Port());
      if (Socket < 0) {
        Refused = true;
        break;
      }
      if (SendsConnectionRequests) ::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL);
      // Then says nothing more and is done: the server closes it as soon as
      // it reads that, so every connection is served before the flood ends.
      ::shutdown(Socket, SHUT_WR);
      Open.push_back(Socket);
      if (Open.size() > KeptOpen) {
        CloseAfterTheServer(Open.front());
        Open.pop_front();
      }
      ++Opened;
    }
    for (const int Socket : Open) CloseAfterTheServer(Socket);
  });
  for (int Wait = 0; Opened < Flood / 10 && !Refused && Wait < 1000; ++Wait) Pause(5);
  TDataSession* Client = NewClient();
  bool LoggedIn = false;
  try {
    Client->Connect();
    Client->Login();
    LoggedIn = Client->LoggedIn;
  } catch (const std::exception& E) {
    ADD_FAILURE() << E.what();
  }
  Stranger.join();
  ASSERT_FALSE(Refused) << "after " << Opened << " connections";
  EXPECT_TRUE(LoggedIn);
  EXPECT_TRUE(Log.Has("Login"));

  // The stop ends every connection and writes the reports still due.
  Server().StopMainServer();
  int Reports = 0;
  const std::uint64_t Counted = Log.ClosuresReported("127.0.0.2", &Reports);
  int Closed = 0, Accepted = 0;
  {
    std::lock_guard<std::mutex> Guard(Log.Lock);
    for (const auto& Record : Log.Records) {
      if (Record.Address != "127.0.0.2") continue;
      Closed += Record.Message == "Connection closed" ? 1 : 0;
      Accepted += Record.Message == "Connection accepted" ? 1 : 0;
    }
  }
  const int Kept = static_cast<int>(TLoginClosureThrottleOptions{}.KeptPerAddress);
  EXPECT_LE(Closed, Kept);
  EXPECT_EQ(static_cast<std::uint64_t>(Closed) + Counted, static_cast<std::uint64_t>(Flood));
  // The acceptances logged are those of the first closures and of the
  // connections already under way when the counting began (the stranger
  // keeps KeptOpen at a time; the rest is slack for a busy machine).
  if (SendsConnectionRequests) {
    EXPECT_GE(Accepted, Kept);
    EXPECT_LE(Accepted, Kept + 4 * static_cast<int>(KeptOpen));
  } else {
    EXPECT_EQ(Accepted, 0);
  }
  // Each closure logged names why and that it closed; an interval's report
  // is one line.
  EXPECT_GE(Reports, 1);
  EXPECT_LE(Log.CountFrom("127.0.0.2"), 2 * Closed + Accepted + Reports);
}

TEST_F(ConnectionLimitsTest, AFloodWithoutLoginsTakesAFewLinesAndAReportAndKeepsNoUserOut) {
  FloodWithoutLogins(false);
}

TEST_F(ConnectionLimitsTest, AFloodOfConnectionRequestsWithoutLoginsTakesAFewLinesToo) {
  FloodWithoutLogins(true);
}

// A server whose closure log tracks four addresses and logs one closure of
// each in full.
class SmallClosureTableTest : public ConnectionLimitsTest {
 protected:
  SmallClosureTableTest() {
    AdjustSettings = [](TDataServerSettings& Settings) {
      Settings.LoginTimeout = 2;
      Settings.ClosureLog = {.KeptPerAddress = 1, .IntervalMs = 600000, .MaxAddresses = 4};
    };
  }
};

// Seven addresses take turns, five rounds, each connection accepted and
// then dropped before a login: the four addresses of the table and the
// first of the others are logged in full (acceptance and closure), every
// other line before a login is left out, and the reports, one for each
// tracked address and one for the other three, count the rest: the server
// writes no more lines for addresses beyond its table, and loses no closure.
TEST_F(SmallClosureTableTest, AddressesBeyondTheTableAreCountedTogether) {
  constexpr int Addresses = 7, Rounds = 5;
  const auto AddressOf = [](int I) { return "127.0.4." + std::to_string(I + 1); };
  for (int Round = 0; Round < Rounds; ++Round) {
    for (int I = 0; I < Addresses; ++I) {
      {
        TRawClient Stranger(Port(), AddressOf(I));
        ASSERT_TRUE(Stranger.Open());
        std::vector<std::string> Items;
        ASSERT_EQ(Stranger.Connect(42500, Items), 0);
      }
      // The closure is counted before its session goes: one at a time.
      for (int Wait = 0; Server().GetServerSessionCount() > 0 && Wait < 500; ++Wait) Pause(10);
    }
  }
  Server().StopMainServer();
  int Closed = 0, Accepted = 0;
  std::vector<std::string> Others;
  {
    std::lock_guard<std::mutex> Guard(Log.Lock);
    for (const auto& Record : Log.Records) {
      if (Record.Address.rfind("127.0.4.", 0) == 0) {
        Closed += Record.Message == "Connection closed" ? 1 : 0;
        Accepted += Record.Message == "Connection accepted" ? 1 : 0;
      }
      if (Record.Message.find("other addresses") != std::string::npos)
        Others.push_back(Record.Message);
    }
  }
  EXPECT_EQ(Closed, 5);
  EXPECT_EQ(Accepted, 5);
  std::uint64_t Reported = 0;
  for (int I = 0; I < Addresses; ++I) Reported += Log.ClosuresReported(AddressOf(I));
  EXPECT_EQ(Reported, 4u * (Rounds - 1));
  EXPECT_EQ(
      Others,
      (std::vector<std::string>{"14 more connections from 3 other addresses closed before login"}));
  EXPECT_EQ(Closed + Reported + 14, static_cast<std::uint64_t>(Addresses * Rounds));
}

// The time-out bounds idleness, not a frame's length: a request that takes
// three times the time-out to arrive, with no gap as long, is answered; a
// connection then silent for the time-out is closed.
TEST_F(ConnectionLimitsTest, AFrameSlowerThanTheTimeOutIsAnsweredASilentConnectionClosed) {
  std::unique_ptr<TRawClient> Tester = User();
  TConfigServerSettings Settings = Server().Configuration().GetServer();
  // Below the administration's floor, so that the test takes seconds.
  Settings.ConnectTimeout = 1;
  Server().Configuration().ModifyServer(Settings);
  const std::vector<std::uint8_t> Frame = FrameOf(REQUEST_SESSIONPARAMS, SessionParams());
  const std::size_t Pieces = 8;
  const std::size_t Piece = (Frame.size() + Pieces - 1) / Pieces;
  for (std::size_t At = 0; At < Frame.size(); At += Piece) {
    Tester->SendBytes({Frame.begin() + static_cast<long>(At),
                       Frame.begin() + static_cast<long>(std::min(At + Piece, Frame.size()))});
    Pause(400);
  }
  std::uint16_t Code = 0xFFFF;
  std::vector<std::string> Items;
  ASSERT_TRUE(Tester->Receive(Code, Items));
  EXPECT_EQ(Code, 0);
  EXPECT_TRUE(Tester->Closed());
  // A logged-in session outlives its connection, ready for a reconnection.
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
}

TEST(LoginLimitsTest, EachBoundIsCheckedAndNamed) {
  struct TCase {
    const char* What;
    std::uint32_t LoginTimeout, Waiting, PerAddress, Accepted;
    const char* Named;  // nullptr: accepted
  };
  const TCase Cases[] = {
      {"defaults", 30, 256, 64, 1024, nullptr},
      {"the floors", 1, 1, 1, 2, nullptr},
      {"the ceilings", 3600, 1023, 1023, 1024, nullptr},
      {"no time to log in", 0, 256, 64, 1024, "login time-out (seconds) 0 is outside 1 to 3600"},
      {"an hour and more", 3601, 256, 64, 1024, "login time-out"},
      {"no one may wait", 30, 0, 0, 1024, "connections waiting for a login 0"},
      {"waiting fills the cap", 30, 1024, 16, 1024, "1024 is outside 1 to 1023"},
      {"one address beyond all", 30, 8, 9, 1024, "from one address 9 is outside 1 to 8"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TDataServerSettings Settings;
    Settings.LoginTimeout = Case.LoginTimeout;
    Settings.MaxWaitingLogins = Case.Waiting;
    Settings.MaxWaitingLoginsPerAddress = Case.PerAddress;
    Settings.MaxAcceptedConnections = Case.Accepted;
    const std::string Problem = CheckLoginLimits(Settings);
    if (Case.Named == nullptr)
      EXPECT_EQ(Problem, "");
    else
      EXPECT_NE(Problem.find(Case.Named), std::string::npos) << Problem;
  }
}

// A server is not made with a bound outside its limits.
TEST_F(ConnectionLimitsTest, AServerWithALimitOutOfBoundsIsNotMade) {
  TDataServerSettings Settings;
  Settings.ConfigFileName = PathOf("refused");
  Settings.LoginTimeout = 0;
  try {
    TDataServer Refused(Engine->Engine(), Settings);
    ADD_FAILURE() << "made";
  } catch (const std::invalid_argument& E) {
    EXPECT_NE(std::string(E.what()).find("login time-out"), std::string::npos) << E.what();
  }
}

}  // namespace
}  // namespace vorlex::testing
