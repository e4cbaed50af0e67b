/*
 * Checks over real loopback connections that an object handle handed out by the server can be used
 * only by the session that received it, while the object lives, and as the kind it was made. The
 * fixture builds the server's services by hand and gives the listener a factory that creates a
 * probe thread for each connection. That thread answers three request codes of its own, and the
 * test sends them through raw clients. Connecting and logging in must come first, because a probe
 * request passes the session checks before it touches any handle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/server/config/config_options.h"
#include "engine/server/listener/server_listener.h"
#include "engine/server/log/server_log.h"
#include "engine/server/mainport/server_session_registry.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

using R = TRawClient;

constexpr std::uint16_t Make = 5100;
constexpr std::uint16_t Use = 5101;
constexpr std::uint16_t Free = 5102;

// Carries no data because the requests need only its address and its handle.
struct TProbe : TSafeObject {};

// A main-port thread with three requests over objects of its own: make one
// (its handle is replied), use one by handle (as a cursor, or as a database
// when the second item is 1), free one.
class TProbeThread : public TServerThread {
 public:
  using TServerThread::TServerThread;

 protected:
  // Use and Free share one path: both read the handle, resolve it and reply with an empty pack, so
  // a bad handle is refused for both in the same place. Codes outside 5100 to 5102 go to the base
  // class, which is how connect and login still work on this thread.
  void HandleReceive(std::uint16_t Code) override {
    if (Code < Make || Code > Free) {
      TServerThread::HandleReceive(Code);
      return;
    }
    if (!CheckSession() || !CheckSessionUser()) return;
    SetResultCode(0);
    if (Code == Make) {
      // Each probe sits in its own allocation, so its address stays the same when the vector grows
      // and the handles given out earlier keep pointing at live objects.
      FProbes.push_back(std::make_unique<TProbe>());
      const std::uint32_t Handle = HandOut(*FProbes.back(), THandleKind::Cursor);
      BeginPack();
      PackValue(Handle);
      EndPack();
      return;
    }
    // The handle is read first and the kind flag second, matching the order in which the client
    // packs them. The flag is optional: Free sends the handle alone, Remaining() is then 0, and
    // the probe is looked up as a cursor.
    const auto Handle = UnpackValue<std::uint32_t>();
    const bool AsDatabase = Remaining() > 0 && UnpackValue<std::uint8_t>() == 1;
    TProbe& Probe =
        Resolve<TProbe>(Handle, AsDatabase ? THandleKind::Database : THandleKind::Cursor);
    if (Code == Free) {
      // The handle is dropped before the probe is destroyed, so it never names a dead object.
      // Probe dangles after the erase and must not be used below.
      Forget(Handle);
      std::erase_if(FProbes, [&](const auto& P) { return P.get() == &Probe; });
    }
    BeginPack();
    EndPack();
  }

 private:
  std::vector<std::unique_ptr<TProbe>> FProbes;
};

class HandlesTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    // Every client session gets an engine session.
    InstallDataSessionHooks();
    TConfigurationOptions Options;
    Options.FileName = PathOf("handles.scf");
    Configuration = std::make_unique<TConfiguration>(Options);
    Configuration->SetDefault();
    TConfigUserSettings User;
    User.Password = "Secret";
    Configuration->AddUser("Tester", User);
    // The settings are taken into a local, changed and handed back, so the fields not touched here
    // keep their defaults.
    TConfigServerSettings Settings = Configuration->GetServer();
    Settings.TempDirectory = Directory.Path();
    Configuration->ModifyServer(Settings);
    Log = std::make_unique<TServerLog>(Engine->Engine());
    Connection = std::make_unique<TConnectionServices>(
        TConnectionServices{.Log = *Log,
                            .Configuration = *Configuration,
                            .CipherDigest = MD5String("not the default"),
                            .FrameLimit = 1u << 20,
                            .EncryptedOnly = false});
    Sessions = std::make_unique<TServerSessionRegistry>(Engine->Engine(), *Configuration, *Log);
    Main = std::make_unique<TMainPortServices>(
        TMainPortServices{.Connection = *Connection, .Sessions = *Sessions});
    // The factory runs for each accepted connection and reads Main through this, so Main must
    // exist before Start and outlive the listener.
    Listener = std::make_unique<TServerListener>([this](int Socket, const std::string& Peer) {
      return std::make_unique<TProbeThread>(*Main, Socket, Peer);
    });
    // Port 0 lets the system choose a free port, which the tests read back with BoundPort(). The
    // limit of 8 leaves room for the two clients used here.
    Listener->Start({.BindAddress = "127.0.0.1", .Port = 0, .MaxConnections = [] { return 8u; }});
  }
  void TearDown() override {
    // The listener goes first, since its factory dereferences Main. The configuration goes last,
    // after the objects that were built from it.
    Listener.reset();
    Sessions.reset();
    Main.reset();
    Connection.reset();
    Log.reset();
    Configuration.reset();
    TFreshEngineTest::TearDown();
  }
  void LogIn(TRawClient& Raw) {
    std::vector<std::string> Items;
    ASSERT_EQ(Raw.Connect(42500, Items), 0);
    ASSERT_EQ(Raw.Login("Tester", "Secret"), 0);
  }
  // Returns 0 if the reply holds no item. EXPECT is used because ASSERT would need a function
  // returning void.
  static std::uint32_t MakeProbe(TRawClient& Raw) {
    std::vector<std::string> Items;
    EXPECT_EQ(Raw.Request(Make, {}, &Items), 0);
    std::uint32_t Handle = 0;
    if (!Items.empty()) std::memcpy(&Handle, Items[0].data(), 4);
    return Handle;
  }

  std::unique_ptr<TConfiguration> Configuration;
  std::unique_ptr<TServerLog> Log;
  std::unique_ptr<TConnectionServices> Connection;
  std::unique_ptr<TServerSessionRegistry> Sessions;
  std::unique_ptr<TMainPortServices> Main;
  std::unique_ptr<TServerListener> Listener;
};

TEST_F(HandlesTest, OnlyTheSessionsOwnLiveHandlesOfTheRightKindAreUsed) {
  TRawClient Owner(Listener->BoundPort());
  TRawClient Other(Listener->BoundPort());
  LogIn(Owner);
  LogIn(Other);
  const std::uint32_t Handle = MakeProbe(Owner);
  // A second probe is made and freed, so the "freed" case uses a number that was once valid while
  // the first handle stays live for the others.
  const std::uint32_t Freed = MakeProbe(Owner);
  EXPECT_EQ(Owner.Request(Free, {R::Item(Freed)}), 0);
  struct TCase {
    const char* Name;
    TRawClient* Client;
    std::uint32_t Handle;
    std::uint8_t AsDatabase;
    std::uint16_t Code;
  };
  // Only the first case may succeed. Each other case changes one thing about it: the client, the
  // kind or the handle value. The XOR with a nonzero constant guarantees a number different from
  // the live handle.
  for (const TCase& Case :
       {TCase{"own", &Owner, Handle, 0, 0},
        TCase{"another session's", &Other, Handle, 0, VORLEX_REMOTEINVREQUEST},
        TCase{"of another kind", &Owner, Handle, 1, VORLEX_REMOTEINVREQUEST},
        TCase{"freed", &Owner, Freed, 0, VORLEX_REMOTEINVREQUEST},
        TCase{"made up", &Owner, Handle ^ 0x5A5A5A5A, 0, VORLEX_REMOTEINVREQUEST},
        TCase{"zero", &Owner, 0, 0, VORLEX_REMOTEINVREQUEST}}) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Case.Client->Request(Use, {R::Item(Case.Handle), R::Item(Case.AsDatabase)}),
              Case.Code);
  }
}

}  // namespace
}  // namespace vorlex::testing
