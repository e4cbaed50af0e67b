/*
 * Drives a client session against a scripted server through the life of a connection: connecting,
 * logging in, exchanging requests, losing the link, reconnecting, tracing and logging out. A
 * script sees a request first: it returns false to leave the request to the peer's ordinary
 * handling, or true once it has answered or closed the link itself. The session's callbacks get
 * their state through an integer Owner that holds a pointer to a local of the test, so that local
 * must outlive the exchanges that fire them. Tests then compare what the peer recorded with the
 * session's flags and the error raised.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/remote/ping_thread.h"
#include "tests/engine/storage/remote/remote_fixture.h"

namespace vorlex::testing {
namespace {

// A script that drops the connection instead of answering Code on the
// first connection.
TScriptedPeer::TScript DropOnFirstConnection(std::uint16_t Code) {
  // Code is captured by value because the script runs long after this function has returned. From
  // the second connection on it returns false, so a request repeated after a reconnection gets its
  // ordinary answer.
  return [Code](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != Code || Request.Connection != 1) return false;
    Link.Close();
    return true;
  };
}

// The two versions sit on either side of the limit: 42200 must leave the build number at 0, and
// 42300 must bring the 5 the peer sends.
TEST_F(RemoteSessionTest, ConnectIdentifiesTheClientAndReadsABuildNumberOnlyFrom423On) {
  struct TCase {
    std::int64_t Version;
    std::int32_t Build;
  };
  for (const TCase Case : {TCase{42200, 0}, TCase{42300, 5}}) {
    SCOPED_TRACE(Case.Version);
    Peer.Version = Case.Version;
    Session->Connect();
    EXPECT_TRUE(Session->Connected);
    EXPECT_EQ(Session->RemoteSessionID, 77u);
    EXPECT_EQ(Session->RemoteVersion, Case.Version);
    EXPECT_EQ(Session->RemoteBuildNumber, Case.Build);
    Session->Disconnect();
    EXPECT_FALSE(Session->Connected);
  }
  // The opening request of the first pass. Its four items are the client's version, a single zero
  // byte, the computer name run together with the process id (HOST and 1234 give HOST1234), and
  // the id of the connecting thread.
  const TPeerRequest First = Peer.Requests().front();
  ASSERT_EQ(First.Code, REQUEST_CONNECTPARAMS);
  ASSERT_EQ(First.Items.size(), 4u);
  EXPECT_EQ(PeerValue<std::int64_t>(First.Items[0]), 42500);
  EXPECT_EQ(First.Items[1], std::string(1, '\0'));
  EXPECT_EQ(First.Items[2], OSGetComputerName() + std::to_string(OSGetProcessID()));
  EXPECT_EQ(PeerValue<std::uint32_t>(First.Items[3]), OSGetThreadID());
}

TEST_F(RemoteSessionTest, ARefusedConnectionRaisesTheServersCodeAndLeavesTheSessionDisconnected) {
  for (const std::uint16_t Code : {VORLEX_REMOTEVERSION, VORLEX_REMOTEENCRYPTREQ,
                                   VORLEX_REMOTEMAXCONNECT, VORLEX_REMOTEADDRESSBLOCK}) {
    SCOPED_TRACE(Code);
    // Answers any request at all, so the refusal meets the very first one, before a login is
    // tried.
    Peer.SetScript([Code](TPeerLink& Link, const TPeerRequest&) {
      Link.Reply({.Code = Code, .Items = {}});
      return true;
    });
    EXPECT_EQ(ErrorCodeOf([&] { Session->Connect(); }), Code);
    EXPECT_FALSE(Session->Connected);
  }
  // Nothing listening: the connection cannot be made.
  int Listener = OSSocketListen("127.0.0.1", 0);
  // Port 0 lets the system pick a free port. Closing the listener once its number is known leaves
  // a port on which a connection is refused.
  Session->RemotePort = OSSocketLocalPort(Listener);
  OSSocketClose(Listener);
  try {
    Session->Connect();
    ADD_FAILURE() << "connected to a closed port";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_REMOTECONNECT);
    EXPECT_EQ(E.ErrorServerAddress, "127.0.0.1");
    // The system's own socket error differs between platforms, so it is only required to be set.
    EXPECT_NE(E.SocketErrorCode, 0);
  }
  EXPECT_FALSE(Session->Connected);
}

struct TLoginAnswers {
  int Calls = 0;
  std::string Password;
};

// Stands in for a user at a login prompt: gives the same name and password however often it is
// asked, and counts the calls.
bool AnswerLogin(std::intptr_t Owner, std::string& User, int, std::string& Password, int) {
  auto& Answers = *reinterpret_cast<TLoginAnswers*>(Owner);
  ++Answers.Calls;
  User = "ann";
  Password = Answers.Password;
  return true;
}

// With no password set, each of the three attempts is preceded by a question to the callback,
// hence three calls and three login requests. The third refusal also ends the connection.
TEST_F(RemoteSessionTest, LoginAsksTheCallbackWithoutAPasswordAndGivesUpAfterTheThirdRefusal) {
  TLoginAnswers Answers{.Calls = 0, .Password = "wrong"};
  Session->RemotePassword.clear();
  Session->SetLoginCallback(reinterpret_cast<std::intptr_t>(&Answers), &AnswerLogin);
  Session->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { Session->Login(); }), VORLEX_REMOTEINVLOGIN);
  EXPECT_EQ(Answers.Calls, 3);
  EXPECT_EQ(Seen(REQUEST_LOGIN), 3);
  EXPECT_FALSE(Session->Connected);
  EXPECT_FALSE(Session->LoggedIn);

  // The set names go first; the callback only after they were refused.
  Answers = {.Calls = 0, .Password = "secret"};
  // Answers is still the object whose address the callback holds, so the new password takes effect
  // without setting the callback again.
  Session->RemotePassword = "stale";
  // Needed because giving up on the login closed the connection.
  Session->Connect();
  Session->Login();
  EXPECT_TRUE(Session->LoggedIn);
  EXPECT_EQ(Answers.Calls, 1);
}

TEST_F(RemoteSessionTest, AReconnectFromAnotherThreadProvesTheLoginAndKeepsTheThreadValue) {
  // The server closes the connection while the session is idle.
  Peer.SetScript([this](TPeerLink& Link, const TPeerRequest& Request) {
    // Serves the login in full before closing, so the client holds a successful login when its
    // link goes away.
    if (Request.Code != REQUEST_LOGIN) return false;
    Peer.Serve(Link, Request);
    Link.Close();
    return true;
  });
  LogIn();
  ASSERT_TRUE(Peer.WaitFor(REQUEST_LOGIN, 5));
  // Gives the close time to reach the client. Were the request sent earlier, it could leave on the
  // dying connection and the count of four requests below would not hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Runs on a second thread so that the current thread id differs from the one sent when
  // connecting.
  std::thread Other([this] { Session->AddPassword("orchid"); });
  Other.join();

  const std::vector<TPeerRequest> Requests = Peer.Requests();
  // Connect, login, reconnect and the password request, with nothing sent twice.
  ASSERT_EQ(Requests.size(), 4u);
  const TPeerRequest& Connect = Requests[0];
  const TPeerRequest& Login = Requests[1];
  const TPeerRequest& Reconnect = Requests[2];
  ASSERT_EQ(Reconnect.Code, REQUEST_RECONNECT);
  ASSERT_EQ(Reconnect.Items.size(), 6u);
  // The session number the server gave at the first connection lets it find the session again.
  EXPECT_EQ(PeerValue<std::uint32_t>(Reconnect.Items[1]), 77u);
  // The thread id comes from the first connection and not from the thread that happens to
  // reconnect.
  EXPECT_EQ(Reconnect.Items[4], Connect.Items[3]);
  // The login is proved by the same item that was sent with the login itself.
  EXPECT_EQ(Reconnect.Items[5], Login.Items[1]);
  // The request found the connection dead before it left: sent once, on the
  // new connection.
  EXPECT_EQ(Requests[3].Code, REQUEST_ADDPASSWORD);
  EXPECT_EQ(Requests[3].Connection, 2);
  EXPECT_EQ(Requests[3].Items, std::vector<std::string>{"orchid"});
}

// A reconnection has to prove an earlier login, and here there was none. So even a repeatable
// request ends with an error and a closed session instead of a second try.
TEST_F(RemoteSessionTest, WithoutASuccessfulLoginThereIsNoReconnection) {
  Peer.SetScript(DropOnFirstConnection(REQUEST_GETTABLENAMES));
  Session->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { Exchange(REQUEST_GETTABLENAMES); }), VORLEX_REMOTECONNECT);
  EXPECT_EQ(Seen(REQUEST_RECONNECT), 0);
  EXPECT_FALSE(Session->Connected);
}

TEST_F(RemoteSessionTest, ALostReplyIsAskedAgainOnlyForARepeatableRequest) {
  LogIn();
  Peer.SetScript(DropOnFirstConnection(REQUEST_GETTABLENAMES));
  // The first asking is dropped on connection 1. The session reconnects and asks again on
  // connection 2, where the script stands aside, which makes two sightings and no error.
  EXPECT_NO_THROW(Exchange(REQUEST_GETTABLENAMES, {"db"}));
  EXPECT_EQ(Seen(REQUEST_GETTABLENAMES), 2);

  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_APPENDRECORD) return false;
    Link.Close();
    return true;
  });
  // The server may have stored the row before the link broke, so asking again could append it
  // twice. The error leaves that decision to the caller, and the peer must see the request once.
  EXPECT_EQ(ErrorCodeOf([&] { Exchange(REQUEST_APPENDRECORD, {"row"}); }), VORLEX_REMOTECOMMLOST);
  EXPECT_EQ(Seen(REQUEST_APPENDRECORD), 1);
  // Reconnected, and usable.
  EXPECT_EQ(Seen(REQUEST_RECONNECT), 2);
  EXPECT_TRUE(Session->Connected);
  Peer.SetScript(nullptr);
  EXPECT_NO_THROW(Exchange(REQUEST_GETTABLENAMES));
}

// KeepWaiting is how many more times the callback agrees to wait; Calls is how often it was asked.
struct TTimeouts {
  int Calls = 0;
  int KeepWaiting = 0;
};

bool AnswerTimeout(std::intptr_t Owner, bool& KeepWaiting) {
  auto& Timeouts = *reinterpret_cast<TTimeouts*>(Owner);
  ++Timeouts.Calls;
  // Compares first and counts down afterwards: 5 gives five agreements and then a refusal, 0
  // refuses at the first question.
  KeepWaiting = Timeouts.KeepWaiting-- > 0;
  return true;
}

TEST_F(RemoteSessionTest, AStalledReplyAsksTheTimeOutCallbackAndAnAbandonedRequestIsNotRepeated) {
  LogIn();
  Session->RemoteTimeout = 1;
  // Half a reply, then the rest after a pause longer than the time-out.
  std::atomic<int> Pause{1500};
  // Runs on the peer's thread while the test changes Pause from its own, which is why Pause is
  // atomic.
  Peer.SetScript([&](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETTABLENAMES) return false;
    TFramePacker Reply;
    Reply.BeginPack();
    Reply.PackText("names");
    Reply.EndPack({});
    const std::string Bytes(reinterpret_cast<const char*>(Reply.Data()), Reply.Total());
    // The first 24 bytes hold the digest and the frame's total, so the client knows how much is
    // still to come, but they cut the payload size at bytes 23 to 26 in two.
    Link.SendRaw(Bytes.substr(0, 24));
    std::this_thread::sleep_for(std::chrono::milliseconds(Pause.load()));
    Link.SendRaw(Bytes.substr(24));
    return true;
  });
  TTimeouts Timeouts{.Calls = 0, .KeepWaiting = 5};
  Session->SetTimeoutCallback(reinterpret_cast<std::intptr_t>(&Timeouts), &AnswerTimeout);
  EXPECT_EQ(Exchange(REQUEST_GETTABLENAMES), std::vector<std::string>{"names"});
  // A pause of 1.5 seconds outlasts the time-out at least once; how often exactly depends on the
  // machine's load.
  EXPECT_GE(Timeouts.Calls, 1);

  Timeouts = {.Calls = 0, .KeepWaiting = 0};
  // Refusing to wait raises EAbort and not an engine error.
  EXPECT_THROW(Exchange(REQUEST_GETTABLENAMES), EAbort);
  EXPECT_EQ(Timeouts.Calls, 1);
  // One sighting from the exchange above and one from this one, so the abandoned request was not
  // sent again.
  EXPECT_EQ(Seen(REQUEST_GETTABLENAMES), 2);
  // The rest of the reply is still on its way. On a connection kept open it would be taken for the
  // start of the next reply.
  EXPECT_FALSE(Session->Connected);

  // Without a callback a reply that has begun is waited for as long as the
  // connection stands, over several time-outs; one whose connection breaks
  // in its middle is a lost connection.
  Session->SetTimeoutCallback(0, nullptr);
  // Longer than two time-outs. The abandoned exchange closed the session, so the next one has to
  // reconnect first.
  Pause = 2500;
  EXPECT_EQ(Exchange(REQUEST_GETTABLENAMES), std::vector<std::string>{"names"});
  Peer.SetScript([&](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETTABLENAMES) return false;
    TFramePacker Reply;
    Reply.BeginPack();
    Reply.PackText("names");
    Reply.EndPack({});
    Link.SendRaw(std::string(reinterpret_cast<const char*>(Reply.Data()), 24));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Link.Close();
    return true;
  });
  // The request is a repeatable one, but the script breaks off in the same way on every
  // connection, so a repeat cannot rescue it.
  EXPECT_EQ(ErrorCodeOf([&] { Exchange(REQUEST_GETTABLENAMES); }), VORLEX_REMOTECOMMLOST);
}

struct TPasswordAsker {
  TDataSession* Session = nullptr;
  int Calls = 0;
};

// Calls back into the session that is waiting for its reply, so a whole request and its answer
// travel on the same connection inside the outer one.
bool SupplyPassword(std::intptr_t Owner) {
  auto& Asker = *reinterpret_cast<TPasswordAsker*>(Owner);
  ++Asker.Calls;
  Asker.Session->AddPassword("tulip");
  return true;
}

// Keeps the status and percentage as one text, such as halfway:50, and asks for the procedure to
// stop.
bool AbortProcedure(std::intptr_t Owner, const std::string& Status, std::uint16_t Percent,
                    bool& Abort) {
  *reinterpret_cast<std::string*>(Owner) = Status + ":" + std::to_string(Percent);
  Abort = true;
  return true;
}

TEST_F(RemoteSessionTest, ThePasswordAndProcedureCallbacksAreAnsweredWhileTheRequestWaits) {
  LogIn();
  std::vector<std::string> Answers;
  Peer.SetScript([&](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_OPENDATADIR) return false;
    // A password question; the client adds a password (a request of its
    // own) before it answers.
    Link.Reply({.Code = VORLEX_REMOTECALLBACK, .Items = {PeerItem<std::uint16_t>(0)}});
    // Until the callback's answer arrives, whatever the client sends is a request of its own and
    // must be served, or the client would wait for a reply that never comes.
    TPeerRequest Inner;
    while (Link.Next(Inner) && Inner.Code != REQUEST_CALLBACKRESPONSE) Peer.Serve(Link, Inner);
    Answers.push_back(Inner.Items.at(0));
    Link.Reply({.Code = VORLEX_REMOTECALLBACK,
                .Items = {PeerItem<std::uint16_t>(7), "halfway", PeerItem<std::uint16_t>(50),
                          PeerItem<std::uint8_t>(0)}});
    if (Link.Next(Inner)) Answers.push_back(Inner.Items.at(0));
    // The real answer to the open request, after both questions: the handle 9 and a flag of 1,
    // which the test finds again as RemoteHandle and ReadOnly.
    Link.Reply({.Code = 0, .Items = {PeerItem<std::uint32_t>(9), PeerItem<std::uint8_t>(1)}});
    return true;
  });
  TPasswordAsker Asker{.Session = Session, .Calls = 0};
  Session->SetPasswordCallback(reinterpret_cast<std::intptr_t>(&Asker), &SupplyPassword);
  std::string Progress;
  Session->SetProcedureProgressCallback(reinterpret_cast<std::intptr_t>(&Progress),
                                        &AbortProcedure);

  TDataDirectory* Sales = Session->OpenDataDirectory("sales", "", true, false, false);
  ASSERT_NE(Sales, nullptr);
  EXPECT_EQ(Sales->RemoteHandle, 9u);
  EXPECT_TRUE(Sales->ReadOnly);
  EXPECT_EQ(Asker.Calls, 1);
  EXPECT_EQ(Progress, "halfway:50");
  // Both answers are a single byte of 1, but for different reasons: the first is from the password
  // callback, which returned true, the second from the request to abort.
  EXPECT_EQ(Answers, (std::vector<std::string>{std::string(1, '\1'), std::string(1, '\1')}));
  const std::vector<std::uint16_t> Codes = Peer.Codes();
  // Leaves out the connection and login requests that came first. The password request must stand
  // between the open request and the first callback answer.
  const std::vector<std::uint16_t> Tail(Codes.end() - 4, Codes.end());
  EXPECT_EQ(Tail, (std::vector<std::uint16_t>{REQUEST_OPENDATADIR, REQUEST_ADDPASSWORD,
                                              REQUEST_CALLBACKRESPONSE, REQUEST_CALLBACKRESPONSE}));
  Peer.SetScript(nullptr);
  Session->CloseDataDirectory(Sales, false);
}

TEST_F(RemoteSessionTest, AnErrorReplyRaisesTheServersCodeWithItsContexts) {
  Peer.Version = 42500;
  LogIn();
  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETTABLENAMES) return false;
    // The contexts are found by position: user, database and table come first, the message is
    // sixth, the event eighth, and the line and column close the list. The fourth, fifth and
    // seventh items are sent but not checked.
    Link.Reply({.Code = 11288,
                .Items = {"ann", "sales", "orders", "total", "byDate", "no rights", "proc", "event",
                          PeerItem<std::int32_t>(3), PeerItem<std::int32_t>(14)}});
    return true;
  });
  try {
    Exchange(REQUEST_GETTABLENAMES);
    ADD_FAILURE() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, 11288);
    EXPECT_EQ(E.ErrorServerAddress, "127.0.0.1");
    EXPECT_EQ(E.ErrorUserName, "ann");
    EXPECT_EQ(E.ErrorDatabaseName, "sales");
    EXPECT_EQ(E.ErrorTableName, "orders");
    EXPECT_EQ(E.ErrorMessage, "no rights");
    EXPECT_EQ(E.ErrorEventName, "event");
    EXPECT_EQ(E.ErrorLine, 3);
    EXPECT_EQ(E.ErrorColumn, 14);
  }
  // An error reply is still a complete exchange, so the connection stays in step and open.
  EXPECT_TRUE(Session->Connected);
}

// Builds a frame by hand so that its header can lie: Total is what the header claims and Length
// what is really sent. The digest fills bytes 0 to 15, the total 16 to 19, the compression code is
// byte 20 and the payload size starts at 23. Length must be at least 20, as the total is copied
// without a check.
std::string Raw(std::uint32_t Total, std::uint8_t CompressionCode, std::uint32_t PayloadSize,
                std::size_t Length, bool Signed = true) {
  std::string Bytes(Length, '\0');
  const TMD5Digest& Signature = DataEngine().FileSettings().SignatureDigest;
  if (Signed) std::memcpy(Bytes.data(), Signature.data(), 16);
  std::memcpy(Bytes.data() + 16, &Total, 4);
  if (Length > 20) Bytes[20] = static_cast<char>(CompressionCode);
  if (Length >= 27) std::memcpy(Bytes.data() + 23, &PayloadSize, 4);
  return Bytes;
}

TEST_F(RemoteSessionTest, BadRepliesFailTheRequestWithBoundedMemoryAndLeaveTheSessionUsable) {
  // A limit of 1 MiB, far below what the bomb unpacks to and what the largest totals claim.
  Session->RemoteFrameLimit = 1u << 20;
  LogIn();
  // A bomb: 4 MiB of zeros in a small frame.
  TFramePacker Bomb;
  Bomb.BeginPack();
  Bomb.PackText(std::string(4u << 20, '\0'));
  Bomb.EndPack({.Code = 0, .Compression = 9});
  // An item that runs past the payload.
  std::string PastTheEnd = Raw(40, 0, 8, 40);
  const std::uint32_t Length = 100;
  // The payload starts at byte 27 and holds 8 bytes. Its item claims a length of 100, while only 4
  // bytes are left behind that length.
  std::memcpy(PastTheEnd.data() + 27, &Length, 4);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::uint16_t Error;
    bool Connected;
  };
  // Bad headers cost the connection, since the client can no longer tell where the next frame
  // begins. The last two cases arrive as well-formed frames with bad contents, so the connection
  // survives. In the payload case, 27 bytes of header and 6 of payload make 33, one more than the
  // total of 32.
  const TCase Cases[] = {
      {"wrong digest", Raw(32, 0, 0, 32, false), VORLEX_REMOTECOMMLOST, false},
      {"total 0", Raw(0, 0, 0, 32), VORLEX_REMOTECOMMLOST, false},
      {"total 31", Raw(31, 0, 0, 32), VORLEX_REMOTECOMMLOST, false},
      {"total 2^32-1", Raw(0xFFFFFFFFu, 0, 0, 64), VORLEX_REMOTECOMMLOST, false},
      {"total over the limit", Raw((1u << 20) + 8, 0, 0, 64), VORLEX_REMOTECOMMLOST, false},
      {"payload over total", Raw(32, 0, 6, 32), VORLEX_REMOTECOMMLOST, false},
      {"compression code 100", Raw(32, 100, 0, 32), VORLEX_REMOTECOMMLOST, false},
      {"a bomb", std::string(reinterpret_cast<const char*>(Bomb.Data()), Bomb.Total()),
       VORLEX_UNCOMPRESS, true},
      {"an item past the end", PastTheEnd, VORLEX_UNCOMPRESS, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Case is held by reference, which works because the table outlives the loop and the script is
    // taken out again below.
    Peer.SetScript([&Case](TPeerLink& Link, const TPeerRequest& Request) {
      if (Request.Code != REQUEST_GETTABLENAMES) return false;
      Link.SendRaw(Case.Bytes);
      if (!Case.Connected) Link.Close();
      return true;
    });
    // Cleared so that a size left by an earlier case is not judged again.
    ReceiveBufferAtFailure = 0;
    EXPECT_EQ(ErrorCodeOf([&] { Exchange(REQUEST_GETTABLENAMES); }), Case.Error);
    EXPECT_LE(ReceiveBufferAtFailure, 1u << 20);
    EXPECT_EQ(Session->Connected, Case.Connected);
    Peer.SetScript(nullptr);
    // After a lost connection this request also has to reconnect, which shows that the login
    // outlived the failure.
    EXPECT_NO_THROW(Exchange(REQUEST_GETTABLENAMES));
    // Back at its kept size, so the memory used for a large reply is not held on to.
    EXPECT_EQ(Connection().GetReceiveBuffer().Buffer().Size(), FrameKeptBufferSize);
  }
}

// The two lists run in parallel: one entry in each for every report.
struct TProgress {
  std::vector<int> Percents;
  std::vector<std::int32_t> Bytes;
};

bool RecordProgress(std::intptr_t Owner, std::int32_t Bytes, std::uint16_t Percent) {
  auto& Progress = *reinterpret_cast<TProgress*>(Owner);
  Progress.Percents.push_back(Percent);
  Progress.Bytes.push_back(Bytes);
  return true;
}

// Strictly rising from 0 to 100 means that a repeated percentage fails too, so there can be at
// most 101 reports. The ASSERT leaves only this helper, but it keeps front and back off an empty
// list.
void ExpectRising(const TProgress& Progress, std::int32_t Total) {
  ASSERT_GE(Progress.Percents.size(), 10u);
  EXPECT_EQ(Progress.Percents.front(), 0);
  EXPECT_EQ(Progress.Percents.back(), 100);
  EXPECT_EQ(Progress.Bytes.back(), Total);
  for (std::size_t I = 1; I < Progress.Percents.size(); ++I) {
    EXPECT_GT(Progress.Percents[I], Progress.Percents[I - 1]);
    EXPECT_GT(Progress.Bytes[I], Progress.Bytes[I - 1]);
  }
}

TEST_F(RemoteSessionTest, TwentyMebibyteFramesTravelInChunksWithRisingProgress) {
  // The peer takes its time over 20 MiB on a loaded machine under a
  // sanitizer: a time-out would repeat the exchange and restart the
  // progress, which this test is not about.
  Session->RemoteTimeout = DefaultRemoteTimeout;
  LogIn();
  std::string Big(20u << 20, '\0');
  // The first term repeats every 256 bytes, so the second shifts the pattern every 4096: byte 0 is
  // 0 and byte 4096 is 1. A chunk put in the wrong place would otherwise go unnoticed.
  for (std::size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>(I * 7 + (I >> 12));
  std::string Received;
  Peer.SetScript([&](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETTABLENAMES) return false;
    Received = Request.Items.at(0);
    Link.Reply({.Code = 0, .Items = {Received}});
    return true;
  });
  TProgress Sent, Got;
  Session->SetSendCallback(reinterpret_cast<std::intptr_t>(&Sent), &RecordProgress);
  Session->SetReceiveCallback(reinterpret_cast<std::intptr_t>(&Got), &RecordProgress);
  const std::vector<std::string> Reply = Exchange(REQUEST_GETTABLENAMES, {Big});
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 20 MiB strings on a failure.
  EXPECT_TRUE(Received == Big);
  ASSERT_EQ(Reply.size(), 1u);
  EXPECT_TRUE(Reply[0] == Big);
  // The item's text is preceded by its 4-byte length, so the payload is 20971520 + 4 = 20971524
  // bytes before the frame's own overhead.
  const auto Total = static_cast<std::int32_t>(FrameTotalFor((20u << 20) + 4));
  ExpectRising(Sent, Total);
  ExpectRising(Got, Total);
  EXPECT_EQ(Connection().GetSendBuffer().Buffer().Size(), FrameKeptBufferSize);
}

TEST_F(RemoteSessionTest, EncipheredAndCompressedFramesRoundTrip) {
  Session->SetIsEncrypted(true);
  Session->RemoteCompression = 6;
  LogIn();
  const std::string Item(5000, 'q');
  Peer.SetScript([&](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETTABLENAMES) return false;
    // The added mark makes the reply differ from the request, so the client cannot pass by reading
    // back its own bytes.
    Link.Reply({.Code = 0, .Items = {Request.Items.at(0) + "!"}}, 6);
    return true;
  });
  EXPECT_EQ(Exchange(REQUEST_GETTABLENAMES, {Item}), std::vector<std::string>{Item + "!"});
  const TPeerRequest Last = Peer.Requests().back();
  EXPECT_EQ(Last.CompressionCode, 6);
  // 5000 equal letters fit in under 200 bytes only if the request really was compressed.
  EXPECT_LT(Last.Total, 200u);
}

TEST_F(RemoteSessionTest, AnIntervalChangeLeavesOnePingThreadAndLogoutStopsIt) {
  Session->SetPing(true);
  Session->SetPingInterval(30);
  LogIn();
  EXPECT_EQ(TPingThread::LiveCount(), 1);
  Session->SetPingInterval(60);
  EXPECT_EQ(TPingThread::LiveCount(), 1);
  // Fires the timer by hand instead of waiting out the 60 seconds.
  Connection().PingTimerTimer();
  EXPECT_TRUE(Peer.WaitFor(REQUEST_PING, 5));
  Session->Logout();
  // Read straight after Logout, so the ping thread must have ended before that call returns.
  EXPECT_EQ(TPingThread::LiveCount(), 0);
  EXPECT_FALSE(Session->LoggedIn);
  EXPECT_FALSE(Session->Connected);
  EXPECT_TRUE(Peer.WaitFor(REQUEST_LOGOUT, 5));
}

TEST_F(RemoteSessionTest, LogoutFromADeadServerReturnsQuietly) {
  LogIn();
  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_RECONNECT) return false;
    Link.Close();
    return true;
  });
  // With the link gone, Logout has to reconnect before it can tell the server. The script closes
  // that attempt, and the one sighting below shows that it is not tried again.
  Session->Disconnect();
  EXPECT_NO_THROW(Session->Logout());
  EXPECT_FALSE(Session->LoggedIn);
  EXPECT_FALSE(Session->Connected);
  EXPECT_EQ(Seen(REQUEST_RECONNECT), 1);
}

bool CollectTrace(std::intptr_t Owner, const TDataTraceRecord& Record) {
  reinterpret_cast<std::vector<TDataTraceRecord>*>(Owner)->push_back(Record);
  return true;
}

TEST_F(RemoteSessionTest, TraceRecordsFollowTheExchangeAndNeverCarryThePassword) {
  std::vector<TDataTraceRecord> Records;
  Session->RemoteTrace = true;
  Session->SetTraceCallback(reinterpret_cast<std::intptr_t>(&Records), &CollectTrace);
  LogIn();
  Session->Disconnect();
  std::vector<int> Kinds;
  // Even the records from before the login must name the user.
  for (const TDataTraceRecord& Record : Records) {
    Kinds.push_back(Record.EventType);
    EXPECT_EQ(Record.RemoteUser, "ann");
    for (const std::string* Text :
         {&Record.RemoteHost, &Record.RemoteAddress, &Record.RemoteService, &Record.RemoteUser,
          &Record.RequestName, &Record.ReplyResultName}) {
      EXPECT_EQ(Text->find("secret"), std::string::npos);
    }
  }
  // One request and reply for the connection parameters and one pair for the login, framed by the
  // connect and disconnect records. That puts the login request at index 3.
  EXPECT_EQ(Kinds,
            (std::vector<int>{teConnect, teRequest, teReply, teRequest, teReply, teDisconnect}));
  EXPECT_EQ(Records[1].RequestName, "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(Records[3].RequestCode, REQUEST_LOGIN);
}

}  // namespace
}  // namespace vorlex::testing
