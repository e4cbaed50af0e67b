/*
 * Plays the server end of the remote protocol from a background thread. The thread accepts one
 * client at a time and wraps it in a link that reads a frame, records it for the test's thread and
 * hands it to the script; a missing script, or one that answers false, leaves the request to the
 * built-in answers. One mutex guards the recorded requests and the script, while the stop flag and
 * the current socket are atomics through which the destructor ends a blocked thread. The cipher is
 * made once, on the first connection, so the encryption password must be set before a client
 * connects.
 */
#include "tests/support/remote/scripted_peer.h"

#include <chrono>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/sockets/os_sockets.h"

namespace vorlex::testing {

namespace {

// A peer reports nothing and waits for a client as long as it takes.
class TPatientEvents : public TFrameTransferEvents {
 public:
  void SendProgress(std::uint32_t, std::uint16_t) override {}
  void ReceiveProgress(std::uint32_t, std::uint16_t) override {}
  int ProgressStep() const override { return 100; }
  TStallAnswer Stalled() override { return TStallAnswer::KeepWaiting; }
};

constexpr std::uint32_t PeerFrameLimit = 64u << 20;

}  // namespace

// --- One connection --------------------------------------------------------------

TPeerLink::TPeerLink(TScriptedPeer& Peer, int Socket, int Number)
    : FPeer(Peer), FSocket(Socket), FNumber(Number) {}

bool TPeerLink::Next(TPeerRequest& Request) {
  if (FSocket < 0) return false;
  TPatientEvents Events;
  FTransport.Adopt(FSocket);
  TFrameReceiveResult Result;
  // A timeout only starts another receive, so an idle client is not taken for one that left.
  do {
    Result = FTransport.Receive(FReader,
                                {.TimeoutMs = 1000,
                                 .Limit = PeerFrameLimit,
                                 .Cipher = FEncrypted ? FPeer.Cipher() : nullptr},
                                Events);
  } while (Result == TFrameReceiveResult::Timeout);
  FTransport.Release();
  if (Result != TFrameReceiveResult::Complete) return false;
  // Run reuses one request object, and its Items would otherwise grow with every frame.
  Request = TPeerRequest();
  Request.Code = FReader.Code();
  Request.CompressionCode = FReader.CompressionCode();
  Request.Total = FReader.Total();
  Request.Connection = FNumber;
  while (FReader.RemainingReplySize() > 0) {
    const std::uint8_t* Bytes = nullptr;
    const std::uint32_t Length = FReader.UnpackView(Bytes);
    Request.Items.emplace_back(reinterpret_cast<const char*>(Bytes), Length);
  }
  // The connect and reconnect messages travel in clear and say whether the
  // frames after them are enciphered.
  if (Request.Code == REQUEST_CONNECTPARAMS && Request.Items.size() > 1) {
    // Set after this frame was read, so it first counts for the next one.
    FEncrypted = PeerValue<std::uint8_t>(Request.Items[1]) != 0;
  } else if (Request.Code == REQUEST_RECONNECT && Request.Items.size() > 2) {
    FEncrypted = PeerValue<std::uint8_t>(Request.Items[2]) != 0;
  }
  // Reply judges by the latest request read, so a script that calls Next before replying moves
  // this on.
  FLastCode = Request.Code;
  // Recorded before the script runs, so a test woken by WaitFor may still be ahead of the reply.
  FPeer.Record(Request);
  return true;
}

void TPeerLink::Reply(const TPeerReply& Reply, std::uint8_t Compression) {
  // The answers to the connect and reconnect messages travel in clear.
  const bool Clear = FLastCode == REQUEST_CONNECTPARAMS || FLastCode == REQUEST_RECONNECT;
  FWriter.BeginPack();
  for (const std::string& Item : Reply.Items) FWriter.PackText(Item);
  FWriter.EndPack({.Code = Reply.Code,
                   .Compression = Compression,
                   .ReduceSmall = false,
                   .Cipher = FEncrypted && !Clear ? FPeer.Cipher() : nullptr});
  if (FSocket >= 0)
    OSSocketSend(FSocket, FWriter.Data(), static_cast<std::int32_t>(FWriter.Total()));
}

void TPeerLink::SendRaw(const std::string& Bytes) {
  if (FSocket >= 0) OSSocketSend(FSocket, Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
}

void TPeerLink::Close() {
  // Withdrawn before the close, since the system may give a closed descriptor's number to
  // something else, which the destructor would then shut down.
  FPeer.FCurrentSocket = -1;
  OSSocketClose(FSocket);
}

// --- The peer --------------------------------------------------------------------

TScriptedPeer::TScriptedPeer() : FListener(OSSocketListen("127.0.0.1", 0)) {
  FPort = OSSocketLocalPort(FListener);
  FThread = std::thread([this] { Run(); });
}

TScriptedPeer::~TScriptedPeer() {
  FStopping = true;
  // Wakes the accept and any receive in progress.
  OSSocketShutdown(FListener);
  OSSocketShutdown(FCurrentSocket.load());
  // Joined before the listener is closed and the cipher freed, as the thread uses both.
  FThread.join();
  OSSocketClose(FListener);
  if (FCipherSize > 0) DeAllocMem(FCipher);
}

void TScriptedPeer::SetScript(TScript Script) {
  std::lock_guard<std::mutex> Lock(FMutex);
  FScript = std::move(Script);
}

void TScriptedPeer::Record(const TPeerRequest& Request) {
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FRequests.push_back(Request);
    if (!KeepItems) FRequests.back().Items.clear();
  }
  FSeen.notify_all();
}

std::vector<TPeerRequest> TScriptedPeer::Requests() {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FRequests;
}

// Takes no lock itself: Requests() locks the mutex, which is not recursive.
std::vector<std::uint16_t> TScriptedPeer::Codes() {
  std::vector<std::uint16_t> Result;
  for (const TPeerRequest& Request : Requests()) Result.push_back(Request.Code);
  return Result;
}

bool TScriptedPeer::WaitFor(std::uint16_t Code, int Seconds) {
  std::unique_lock<std::mutex> Lock(FMutex);
  // The whole history is searched, so a request recorded before the call counts at once.
  return FSeen.wait_for(Lock, std::chrono::seconds(Seconds), [&] {
    for (const TPeerRequest& Request : FRequests) {
      if (Request.Code == Code) return true;
    }
    return false;
  });
}

void TScriptedPeer::Run() {
  while (!FStopping) {
    std::string Address;
    const int Socket = OSSocketAccept(FListener, Address);
    if (Socket < 0) return;
    // Made once a client came, so that the test's engine is in place.
    if (FCipher == nullptr) {
      const TMD5Digest Key = MD5String(EncryptionPassword);
      CryptoInit(Key.data(), static_cast<int>(Key.size()), FCipher, FCipherSize);
    }
    // Published before the stop flag is read, while the destructor sets the flag before it reads
    // the socket. Whichever side comes first, either the destructor shuts this socket down or this
    // thread sees the flag and closes it.
    FCurrentSocket = Socket;
    if (FStopping) {
      int Closing = Socket;
      OSSocketClose(Closing);
      return;
    }
    TPeerLink Link(*this, Socket, ++FConnections);
    TPeerRequest Request;
    while (!Link.Closed() && Link.Next(Request)) {
      // Copied under the lock and run outside it: a script may call Next, whose Record takes the
      // same mutex.
      TScript Script;
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        Script = FScript;
      }
      if (!Script || !Script(Link, Request)) Serve(Link, Request);
    }
    FCurrentSocket = -1;
    if (!Link.Closed()) Link.Close();
  }
}

bool TScriptedPeer::DecipherLogin(const std::string& Block, std::string& UserName,
                                  std::string& PasswordText) {
  std::string Plain = Block;
  Decrypt(FCipher, Plain.data(), static_cast<int>(Plain.size()));
  if (Plain.empty()) return false;
  // The plain block is a length byte and the user name, then a length byte and the password; bytes
  // after these are ignored. With lengths 3 and 6 the second length is at offset 4 and 2 + 3 + 6 =
  // 11 bytes are needed, so a shorter block is refused.
  const std::size_t UserLength = static_cast<std::uint8_t>(Plain[0]);
  if (1 + UserLength >= Plain.size()) return false;
  const std::size_t PasswordLength = static_cast<std::uint8_t>(Plain[1 + UserLength]);
  if (2 + UserLength + PasswordLength > Plain.size()) return false;
  UserName = Plain.substr(1, UserLength);
  PasswordText = Plain.substr(2 + UserLength, PasswordLength);
  return true;
}

void TScriptedPeer::Serve(TPeerLink& Link, const TPeerRequest& Request) {
  switch (Request.Code) {
    case REQUEST_CONNECTPARAMS: {
      TPeerReply Reply{.Code = 0, .Items = {PeerItem(SessionID), PeerItem(Version)}};
      if (Version >= 42300) Reply.Items.push_back(PeerItem(BuildNumber));
      Link.Reply(Reply);
      return;
    }
    case REQUEST_RECONNECT:
      Link.Reply(
          {.Code = static_cast<std::uint16_t>(
               Request.Items.size() > 1 && PeerValue<std::uint32_t>(Request.Items[1]) == SessionID
                   ? 0
                   : VORLEX_REMOTECONNECT),
           .Items = {}});
      return;
    case REQUEST_LOGIN: {
      std::string UserName, PasswordText;
      const bool Valid = Request.Items.size() == 2 &&
                         DecipherLogin(Request.Items[1], UserName, PasswordText) &&
                         UserName == User && PasswordText == Password;
      Link.Reply(
          {.Code = static_cast<std::uint16_t>(Valid ? 0 : VORLEX_REMOTEINVLOGIN), .Items = {}});
      return;
    }
    case REQUEST_LOGOUT:
      // No answer is sent; the closed link ends Run's inner loop, which goes back to accept.
      Link.Close();
      return;
    case REQUEST_PING:
    case REQUEST_CALLBACKRESPONSE:
      return;
    default:
      Link.Reply({.Code = 0, .Items = {}});
  }
}

}  // namespace vorlex::testing
