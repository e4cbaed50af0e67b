#include "engine/foundation/os/sockets/os_sockets.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {
namespace {

// A listener on loopback with a port the system chose, and one connection
// to it accepted.
class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    Listener = OSSocketListen("127.0.0.1", 0);
    ASSERT_NE(Listener, OSInvalidSocket);
    Port = OSSocketLocalPort(Listener);
    ASSERT_GT(Port, 0);
  }
  void TearDown() override {
    OSSocketClose(Client);
    OSSocketClose(Server);
    OSSocketClose(Listener);
  }
  void Connect(const TOSSocketTarget& Target) {
    Client = OSSocketConnect(Target);
    ASSERT_NE(Client, OSInvalidSocket) << OSLastSocketError() << " " << OSLastSocketErrorText();
    Server = OSSocketAccept(Listener, PeerAddress);
    ASSERT_NE(Server, OSInvalidSocket);
  }

  int Listener = OSInvalidSocket;
  int Client = OSInvalidSocket;
  int Server = OSInvalidSocket;
  std::int32_t Port = 0;
  std::string PeerAddress;
};

TEST_F(SocketPair, ConnectsByAddressHostOrServiceAndAcceptsWithThePeersAddress) {
  const TOSSocketTarget Targets[] = {
      {.Host = "", .Address = "127.0.0.1", .Port = Port, .Service = ""},
      {.Host = "localhost", .Address = "", .Port = Port, .Service = ""},
      {.Host = "", .Address = "127.0.0.1", .Port = 1, .Service = std::to_string(Port)},
  };
  for (const TOSSocketTarget& Target : Targets) {
    SCOPED_TRACE(Target.Host + Target.Address + Target.Service);
    // A name that does not resolve here ends the case at the connect.
    ASSERT_NO_FATAL_FAILURE(Connect(Target));
    EXPECT_EQ(PeerAddress, "127.0.0.1");
    EXPECT_EQ(OSSocketSend(Client, "ping", 4), 4);
    char Bytes[8] = {};
    ASSERT_TRUE(OSSocketWaitForData(Server, 5000));
    EXPECT_EQ(OSSocketReceive(Server, Bytes, sizeof Bytes), 4);
    EXPECT_EQ(std::string(Bytes, 4), "ping");
    OSSocketClose(Client);
    OSSocketClose(Server);
  }
}

TEST_F(SocketPair, WaitingTellsDataFromSilenceAndAClosedPeerIsFoundWithoutReading) {
  Connect({.Host = "", .Address = "127.0.0.1", .Port = Port, .Service = ""});
  EXPECT_FALSE(OSSocketWaitForData(Client, 50));
  EXPECT_FALSE(OSSocketPeerClosed(Client));
  EXPECT_EQ(OSSocketSend(Server, "x", 1), 1);
  EXPECT_TRUE(OSSocketWaitForData(Client, 5000));
  // Bytes waiting are not a close, and looking consumes none of them.
  EXPECT_FALSE(OSSocketPeerClosed(Client));
  OSSocketClose(Server);
  char Byte = 0;
  EXPECT_EQ(OSSocketReceive(Client, &Byte, 1), 1);
  EXPECT_EQ(Byte, 'x');
  EXPECT_TRUE(OSSocketWaitForData(Client, 5000));
  EXPECT_TRUE(OSSocketPeerClosed(Client));
  EXPECT_EQ(OSSocketReceive(Client, &Byte, 1), 0);
}

TEST_F(SocketPair, SendingToAGonePeerFailsWithoutASignal) {
  Connect({.Host = "", .Address = "127.0.0.1", .Port = Port, .Service = ""});
  OSSocketClose(Server);
  const std::string Block(1 << 16, 'a');
  std::int32_t Result = 0;
  // The first sends may still fit the system's buffers; a reset follows.
  for (int I = 0; I < 100 && Result >= 0; ++I) {
    Result = OSSocketSend(Client, Block.data(), static_cast<std::int32_t>(Block.size()));
  }
  EXPECT_EQ(Result, -1);
  EXPECT_TRUE(OSLastSocketError() == EPIPE || OSLastSocketError() == ECONNRESET);
}

TEST_F(SocketPair, RefusalsAndInjectedFailuresLeaveTheirReasonAsTheLastSocketError) {
  OSSocketClose(Listener);
  EXPECT_EQ(OSSocketConnect({.Host = "", .Address = "127.0.0.1", .Port = Port, .Service = ""}),
            OSInvalidSocket);
  EXPECT_EQ(OSLastSocketError(), static_cast<std::uint32_t>(ECONNREFUSED));
  EXPECT_EQ(OSSocketConnect({.Host = "", .Address = "not an address", .Port = Port, .Service = ""}),
            OSInvalidSocket);
  EXPECT_EQ(OSLastSocketError(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_EQ(OSSocketListen("300.1.1.1", 0), OSInvalidSocket);
  EXPECT_EQ(OSLastSocketError(), static_cast<std::uint32_t>(EINVAL));
  for (const std::int32_t Outside : {-1, 65536}) {
    EXPECT_EQ(OSSocketListen("127.0.0.1", Outside), OSInvalidSocket);
    EXPECT_EQ(OSLastSocketError(), static_cast<std::uint32_t>(EINVAL)) << Outside;
  }

  Listener = OSSocketListen("127.0.0.1", 0);
  Port = OSSocketLocalPort(Listener);
  EXPECT_EQ(OSSocketListen("127.0.0.1", Port), OSInvalidSocket);
  EXPECT_EQ(OSLastSocketError(), static_cast<std::uint32_t>(EADDRINUSE));
  EXPECT_EQ(OSLastSocketErrorText(), "Address already in use");
  Connect({.Host = "", .Address = "127.0.0.1", .Port = Port, .Service = ""});
  OSFailureInjection::Scope Disarm;
  struct TCase {
    const char* Operation;
    int Error;
  };
  for (const TCase& Case : {TCase{"OSSocketSend", ECONNRESET}, TCase{"OSSocketReceive", ETIMEDOUT},
                            TCase{"OSSocketWaitForData", EINTR}}) {
    SCOPED_TRACE(Case.Operation);
    OSFailureInjection::Arm(Case.Operation, 1, Case.Error);
    char Byte = 'b';
    if (std::string(Case.Operation) == "OSSocketSend") {
      EXPECT_EQ(OSSocketSend(Client, &Byte, 1), -1);
    } else if (std::string(Case.Operation) == "OSSocketReceive") {
      EXPECT_EQ(OSSocketReceive(Client, &Byte, 1), -1);
    } else {
      EXPECT_FALSE(OSSocketWaitForData(Client, 0));
    }
    EXPECT_EQ(OSLastSocketError(), static_cast<std::uint32_t>(Case.Error));
  }
  // Disarmed again after one failure: the connection still works.
  EXPECT_EQ(OSSocketSend(Client, "z", 1), 1);
}

// A listener queues as many connections not yet accepted as the system
// allows (a burst of clients is not left retrying), as ss reports it: the
// Send-Q of a listening socket is its backlog.
TEST_F(SocketPair, AListenerQueuesAsManyConnectionsAsTheSystemAllows) {
  std::ifstream Setting("/proc/sys/net/core/somaxconn");
  int Allowed = 0;
  if (!(Setting >> Allowed)) GTEST_SKIP() << "no net.core.somaxconn";
  EXPECT_EQ(OSSocketMaxBacklog(), std::max(Allowed, SOMAXCONN));
  const std::string Command = "ss -ltnH 'sport = :" + std::to_string(Port) + "' 2>/dev/null";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) GTEST_SKIP() << "no ss";
  char Line[512] = {};
  const bool Read = std::fgets(Line, sizeof Line, Pipe) != nullptr;
  ::pclose(Pipe);
  if (!Read) GTEST_SKIP() << "ss shows no listener";
  // "LISTEN 0 4096 127.0.0.1:port 0.0.0.0:*"
  std::istringstream Fields(Line);
  std::string State;
  int Queued = -1, Backlog = -1;
  Fields >> State >> Queued >> Backlog;
  EXPECT_EQ(State, "LISTEN");
  EXPECT_EQ(Backlog, Allowed);
}

// A host name the resolver cannot look up is reported as a failed lookup with
// the resolver's words, not as a system error such as "host unreachable". A
// name no host can bear fails before any resolver is asked.
TEST(SocketNameLookup, AnUnknownHostIsAFailedLookupWithTheResolversText) {
  OSSetLastSocketError(0);
  EXPECT_EQ(OSSocketConnect({.Host = "no such host", .Address = "", .Port = 1, .Service = ""}),
            OSInvalidSocket);
  EXPECT_EQ(OSLastSocketError(), OSSocketNameLookupFailed);
  EXPECT_EQ(OSLastSocketErrorText(), ::gai_strerror(EAI_NONAME));

  // Other errors keep the system's text.
  OSSetLastSocketError(ECONNREFUSED);
  EXPECT_EQ(OSLastSocketErrorText(), std::strerror(ECONNREFUSED));
}

}  // namespace
}  // namespace vorlex
