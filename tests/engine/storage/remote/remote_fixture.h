// A remote session of a fresh engine, pointed at a scripted peer on
// loopback, with the wire road installed for the test's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/remote/scripted_peer.h"

namespace vorlex::testing {

// Drives a real remote session against a scripted peer. Set-up starts the session through the
// fresh engine and fills in the peer's loopback port and credentials, but leaves connecting to
// LogIn. Exchange then sends one raw request through the session's connection and returns the
// unpacked reply, and Seen reads back from the peer which request codes arrived.
class RemoteSessionTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    // Installing null is how the earlier handler is obtained, because the call returns what it
    // replaces. It has to come before the wire road is installed, or TearDown would put back the
    // wrong one.
    Previous = InstallRemoteSessionRequests(nullptr);
    InstallRemoteSessionWire();
    InstallDataSessionHooks();
    Engine->Engine().StartDataSession(Session);
    ASSERT_NE(Session, nullptr);
    Session->SetIsRemote(true);
    Session->RemoteAddress = "127.0.0.1";
    Session->RemotePort = Peer.Port();
    Session->RemoteUser = Peer.User;
    Session->RemotePassword = Peer.Password;
    Session->RemoteTimeout = 10;
  }
  void TearDown() override {
    // The session is closed while the wire road is still installed. Session is null when set-up
    // stopped at its assertion, as TearDown runs even then.
    if (Session != nullptr) Engine->Engine().CloseDataSession(Session);
    InstallRemoteSessionRequests(Previous);
    TFreshEngineTest::TearDown();
  }

  void LogIn() {
    Session->Connect();
    Session->Login();
  }
  TRemoteConnection& Connection() { return TRemoteConnection::Of(*Session); }

  // One request with the given items through the session's connection;
  // the reply's items.
  std::vector<std::string> Exchange(std::uint16_t Code,
                                    const std::vector<std::string>& Items = {}) {
    TRemoteConnection& C = Connection();
    C.StartRemoteRequest();
    std::vector<std::string> Reply;
    try {
      C.CheckForConnection();
      C.SetRequestCode(Code);
      C.BeginPack();
      for (const std::string& Item : Items) C.PackText(Item);
      C.EndPack();
      C.SendReceive();
      C.CheckForException();
      while (C.RemainingReplySize() > 0) {
        // The item's length is not known yet, so the string starts as large as the whole remaining
        // reply and is cut to the count Unpack returns. With 20 bytes left and a 5-byte item, it
        // goes from 20 to 5.
        std::string Item(C.GetReceiveBuffer().RemainingReplySize(), '\0');
        Item.resize(C.Unpack(Item.data(), static_cast<std::uint32_t>(Item.size())));
        Reply.push_back(Item);
      }
    } catch (...) {
      // Taken before the request is ended, so that a test sees the buffer's size as it was at the
      // failure.
      ReceiveBufferAtFailure = C.GetReceiveBuffer().Buffer().Size();
      C.EndRemoteRequest();
      throw;
    }
    C.EndRemoteRequest();
    return Reply;
  }

  // How many requests with Code the peer saw.
  int Seen(std::uint16_t Code) {
    int Count = 0;
    for (std::uint16_t Each : Peer.Codes()) Count += Each == Code ? 1 : 0;
    return Count;
  }

  TScriptedPeer Peer;
  TDataSession* Session = nullptr;
  TRemoteSessionRequests* Previous = nullptr;
  std::uint32_t ReceiveBufferAtFailure = 0;
};

}  // namespace vorlex::testing
