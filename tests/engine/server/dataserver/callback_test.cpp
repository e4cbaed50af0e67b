/*
 * Runs a real listener on the loopback address whose connection threads call the client back in
 * the middle of a request, and plays the client by hand, frame by frame. A request that asks for
 * an answer waits inside its handler, and the same thread serves further requests until the
 * client's response ends the wait. The tests check the order of the frames, the items of the
 * waiting request, the bound on nested waits and the answer taken when the client is gone. The
 * handlers add their outcomes to a counter shared with the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "engine/server/config/config_options.h"
#include "engine/server/connection/base_thread.h"
#include "engine/server/listener/server_listener.h"
#include "engine/server/log/server_log.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

using R = TRawClient;

// Requests of the test thread.
constexpr std::uint16_t AskPassword = 5000;
// Answers with a fixed text whatever items it is sent, which makes it a handy request to serve
// during a wait.
constexpr std::uint16_t Echo = 5001;
// Sends two callbacks that expect no response and then gives the same answer as Echo.
constexpr std::uint16_t Notify = 5002;
// Holds a view of its first item across a cached-update error callback,
// then reads its second item and sends both back with the answer.
constexpr std::uint16_t EchoAroundCallback = 5003;

// A connection thread whose requests call the client back.
class TCallingThread : public TBaseThread {
 public:
  // Answers is held by reference and written from the connection's thread, so it must outlive the
  // connection; the fixture owns it and stops the listener first.
  TCallingThread(TConnectionServices& Services, int Socket, const std::string& Peer,
                 std::atomic<int>& Answers)
      : TBaseThread(Services, Socket, Peer), FAnswers(Answers) {}

 protected:
  // Can be entered again on the same thread: while a callback below waits, a request from the
  // client comes through this method before the outer call has gone on.
  void HandleReceive(std::uint16_t Code) override {
    switch (Code) {
      case AskPassword: {
        const bool Supplied = PasswordCallback();
        // Adds 1 for a supplied password and 100 for the default, so one total tells both counts:
        // 103 would mean three supplied and one default.
        FAnswers += Supplied ? 1 : 100;
        SetResultCode(0);
        BeginPack();
        PackValue<std::uint8_t>(Supplied ? 1 : 0);
        EndPack();
        break;
      }
      case EchoAroundCallback: {
        // UnpackView gives a pointer into the received frame and no copy, so Held is good only as
        // long as that frame is kept. The callback below is where other frames arrive.
        const std::uint8_t* Held = nullptr;
        const std::uint32_t Length = UnpackView(Held);
        const std::uint8_t Record[4] = {1, 2, 3, 4};
        const std::uint8_t Action = CacheErrorCallback(Record, Record, sizeof Record, 7, 1, 0,
                                                       std::runtime_error("key violation"));
        // The view first: a freed frame shows here under the sanitizer.
        const std::string Kept(reinterpret_cast<const char*>(Held), Length);
        // Read after the wait, so the position within the request's own items must have survived
        // the requests served meanwhile.
        const std::string Tail = UnpackText();
        SetResultCode(0);
        BeginPack();
        PackText(Kept);
        PackText(Tail);
        PackValue<std::uint8_t>(Action);
        EndPack();
        break;
      }
      case Notify:
        ProgressCallback(50);
        LogCallback("a line");
        [[fallthrough]];
      case Echo:
        SetResultCode(0);
        BeginPack();
        PackText("echo");
        EndPack();
        break;
      default:
        DoInvalidRequest();
    }
  }
  // Refuses just the logout during a wait, because the handler that waits still needs the session
  // to send its answer.
  bool AllowedDuringCallback(std::uint16_t Code) const override { return Code != REQUEST_LOGOUT; }

 private:
  std::atomic<int>& FAnswers;
};

class CallbackTest : public TFreshEngineTest {
 protected:
  // Built in the order of use: the services refer to the log and the configuration, and the
  // listener's factory refers to the services. TearDown goes the other way, so no connection is
  // left to use them when they are destroyed.
  void SetUp() override {
    TFreshEngineTest::SetUp();
    TConfigurationOptions Options;
    Options.FileName = PathOf("callbacks.scf");
    Configuration = std::make_unique<TConfiguration>(Options);
    Log = std::make_unique<TServerLog>(Engine->Engine());
    Services =
        std::make_unique<TConnectionServices>(TConnectionServices{.Log = *Log,
                                                                  .Configuration = *Configuration,
                                                                  .CipherDigest = MD5String("k"),
                                                                  .FrameLimit = 1u << 20,
                                                                  .EncryptedOnly = false});
    Listener = std::make_unique<TServerListener>([this](int Socket, const std::string& Peer) {
      return std::make_unique<TCallingThread>(*Services, Socket, Peer, Answers);
    });
    // Port 0 lets the system choose a free one; the clients ask BoundPort for it.
    Listener->Start({.BindAddress = "127.0.0.1", .Port = 0, .MaxConnections = [] { return 8u; }});
  }
  void TearDown() override {
    Listener.reset();
    Services.reset();
    Log.reset();
    Configuration.reset();
    TFreshEngineTest::TearDown();
  }
  // Receives a frame and expects a callback of Kind.
  static void ExpectCallback(TRawClient& Raw, std::uint16_t Kind,
                             std::vector<std::string>* Items = nullptr) {
    // The first item of a callback frame is its kind, and Items receives the whole list, kind
    // included. A failed ASSERT_ leaves only this helper, not the test that called it.
    std::uint16_t Code = 0;
    std::vector<std::string> Got;
    ASSERT_TRUE(Raw.Receive(Code, Got));
    ASSERT_EQ(Code, VORLEX_REMOTECALLBACK);
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got[0], R::Item<std::uint16_t>(Kind));
    if (Items != nullptr) *Items = Got;
  }

  std::atomic<int> Answers{0};
  std::unique_ptr<TConfiguration> Configuration;
  std::unique_ptr<TServerLog> Log;
  std::unique_ptr<TConnectionServices> Services;
  std::unique_ptr<TServerListener> Listener;
};

TEST_F(CallbackTest, RequestsSentDuringAWaitAreServedBeforeTheAnswerEndsIt) {
  TRawClient Raw(Listener->BoundPort());
  Raw.Send(AskPassword, {});
  ExpectCallback(Raw, ckPassword);
  std::vector<std::string> Items;
  // Were the server to hold this request back until the password came, the client would wait for
  // an echo that cannot arrive.
  EXPECT_EQ(Raw.Request(Echo, {}, &Items), 0);
  EXPECT_EQ(Items, std::vector<std::string>{"echo"});
  // A request that would close the session is refused while it waits.
  EXPECT_EQ(Raw.Request(REQUEST_LOGOUT, {}), VORLEX_REMOTEINVREQUEST);
  // No answer is read for the ping: the next frame must already be that of the password request.
  Raw.Send(REQUEST_PING, {});
  EXPECT_EQ(Raw.Request(REQUEST_CALLBACKRESPONSE, {R::Item<std::uint8_t>(1)}, &Items), 0);
  EXPECT_EQ(Items, std::vector<std::string>{std::string(1, '\1')});
  EXPECT_EQ(Answers, 1);
}

// The request that waits keeps its own items: a request served during the
// wait, large enough to need a bigger receive buffer, overwrites and frees
// nothing the waiting handler still reads.
TEST_F(CallbackTest, ALargeRequestDuringAWaitLeavesTheWaitingRequestIntact) {
  TRawClient Raw(Listener->BoundPort());
  const std::string Held(1000, 'h');
  // The handler now holds a view of the 1000 bytes and has not yet read the second item.
  Raw.Send(EchoAroundCallback, {Held, "tail"});
  ExpectCallback(Raw, ckCacheError);
  // The largest frame a connection without a login may send.
  const std::string Large(FrameLimitBeforeLogin - FrameHeaderSize - 4, 'x');
  std::vector<std::string> Items;
  EXPECT_EQ(Raw.Request(Echo, {Large}, &Items), 0);
  EXPECT_EQ(Raw.Request(REQUEST_CALLBACKRESPONSE, {R::Item<std::uint8_t>(2)}, &Items), 0);
  // The last item is the action 2 from the client's response, handed through the callback to the
  // handler.
  EXPECT_EQ(Items, (std::vector<std::string>{Held, "tail", std::string(1, '\2')}));
}

TEST_F(CallbackTest, NotificationsAreNotWaitedFor) {
  TRawClient Raw(Listener->BoundPort());
  // The client sends nothing after this, so a handler that waited for a response would never reach
  // its answer. The three frames must come in the order they were sent.
  Raw.Send(Notify, {});
  std::vector<std::string> Items;
  ExpectCallback(Raw, ckProgress, &Items);
  ASSERT_EQ(Items.size(), 2u);
  EXPECT_EQ(Items[1], R::Item<std::uint16_t>(50));
  ExpectCallback(Raw, ckLog, &Items);
  ASSERT_EQ(Items.size(), 2u);
  EXPECT_EQ(Items[1], "a line");
  std::uint16_t Code = 0xFFFF;
  ASSERT_TRUE(Raw.Receive(Code, Items));
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(Items, std::vector<std::string>{"echo"});
}

// With a bound of 3, say, three requests would wait one inside the other, the fourth would get the
// default at once, and the total would be 100 + 3.
TEST_F(CallbackTest, NestedCallbacksAreBoundedAndTakeTheirDefaultBeyond) {
  TRawClient Raw(Listener->BoundPort());
  Raw.Send(AskPassword, {});
  // Each wait serves one more password request, up to the bound.
  for (int Depth = 1; Depth < MaxCallbackDepth; ++Depth) {
    ExpectCallback(Raw, ckPassword);
    Raw.Send(AskPassword, {});
  }
  ExpectCallback(Raw, ckPassword);
  // The innermost request asked beyond the bound: answered with false
  // without a callback.
  Raw.Send(AskPassword, {});
  std::uint16_t Code = 0xFFFF;
  std::vector<std::string> Items;
  ASSERT_TRUE(Raw.Receive(Code, Items));
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(Items, std::vector<std::string>{std::string(1, '\0')});
  // Each response ends the innermost wait, whose handler then answers, so the nest unwinds one
  // level at a time.
  for (int Depth = 0; Depth < MaxCallbackDepth; ++Depth) {
    EXPECT_EQ(Raw.Request(REQUEST_CALLBACKRESPONSE, {R::Item<std::uint8_t>(1)}, &Items), 0);
  }
  EXPECT_EQ(Answers, 100 + MaxCallbackDepth);
}

TEST_F(CallbackTest, AClientThatGoesAwayDuringAWaitGetsTheDefaultAnswer) {
  {
    // The inner block closes the connection at its end, while the handler still waits for the
    // password.
    TRawClient Raw(Listener->BoundPort());
    Raw.Send(AskPassword, {});
    ExpectCallback(Raw, ckPassword);
  }
  // The handler finishes on its own thread, so the test polls, for about five seconds at most. The
  // total of 100 then means one default answer and no supplied one.
  for (int I = 0; I < 250 && Answers == 0; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Answers, 100);
}

}  // namespace
}  // namespace vorlex::testing
