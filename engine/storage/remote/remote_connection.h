// TRemoteConnection: the client end of the wire for one remote session. It
// owns the session's socket, its request and reply frames and its ping
// thread, and runs every exchange with the server: packing a request,
// sending it in chunks with progress, receiving and opening the reply,
// answering the server's password and procedure-progress callbacks, and
// turning an error reply into the server's engine error. It connects,
// identifies the client, logs in, reconnects when the connection breaks and
// logs out.
//
// A request runs between StartRemoteRequest and EndRemoteRequest (the
// session's RequestLock): BeginPack, Pack each item, EndPack, SendReceive,
// CheckForException, then Unpack the reply's items in order.
//
// Lost replies: after a reconnect SendReceive repeats a request only when it
// never left whole, or when its code is repeatable (repeatable_requests.h);
// any other lost reply raises 11276, because the server may have run it.
// A request the user abandoned (a declined time-out) is never repeated.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/crypto/engine_compression.h"
#include "engine/storage/remote/frame_codec.h"
#include "engine/storage/remote/frame_transport.h"
#include "engine/storage/session/remote_session.h"

namespace vorlex {

class TDataSession;
class TPingThread;
struct TPingShared;

// The version the client announces: 4.25.
inline constexpr std::int64_t ClientEngineVersion = 42500;
// Server callbacks the session answers itself.
inline constexpr std::uint16_t CallbackKindPassword = 0;
inline constexpr std::uint16_t CallbackKindProcedureProgress = 7;

class TRemoteConnection : public TRemoteSessionLink, private TFrameTransferEvents {
 public:
  explicit TRemoteConnection(TDataSession& Session);
  // Stops pinging and closes the socket (no message to the server).
  ~TRemoteConnection() override;
  TRemoteConnection(const TRemoteConnection&) = delete;
  TRemoteConnection& operator=(const TRemoteConnection&) = delete;

  // The connection of Session, made on first use.
  static TRemoteConnection& Of(TDataSession& Session);

  // --- One request ---------------------------------------------------------
  // Enter RequestLock; leave it with both buffers brought to 65,528 bytes.
  void StartRemoteRequest();
  void EndRemoteRequest();
  void SetRequestCode(std::uint16_t Code) { FRequestCode = Code; }
  std::uint16_t GetRequestCode() const { return FRequestCode; }
  void BeginPack();
  std::uint32_t Pack(const void* Bytes, std::uint32_t Length) {
    return FRequest.Pack(Bytes, Length);
  }
  template <typename T>
  std::uint32_t PackValue(T Value) {
    return FRequest.PackValue(Value);
  }
  std::uint32_t PackText(const std::string& Text) { return FRequest.PackText(Text); }
  // Compresses at the session's level (small payloads less against 4.11 on)
  // and enciphers unless a connect or reconnect exchange runs.
  void EndPack();
  TFramePacker& GetSendBuffer() { return FRequest; }
  TFrameUnpacker& GetReceiveBuffer() { return FReply; }
  void ResizeSendBuffer(std::uint32_t Size, bool Shrink) {
    FRequest.Buffer().ResizeZeroed(Size, Shrink);
  }
  void ResizeReceiveBuffer(std::uint32_t Size, bool Shrink) {
    FReply.Buffer().ResizeZeroed(Size, Shrink);
  }

  // Sends the packed frame; a failure disconnects and raises 11276.
  void Send();
  // Waits for the reply, answering password and procedure-progress
  // callbacks on the way; returns the result code. A result of 11284 with
  // another callback kind returns with that kind in CallbackKind, for the
  // caller to serve. A time-out asks the time-out callback (none: 11276;
  // declined: silent abort); a broken or bad frame disconnects with 11276;
  // a payload that does not inflate raises 15002.
  std::uint16_t Receive(std::uint16_t& CallbackKind);
  // Send and Receive, reconnecting after a lost connection and repeating
  // the request only where that is safe (see above).
  std::uint16_t SendReceive(std::uint16_t& CallbackKind);
  // As above, for requests that expect no callbacks of their own: another
  // kind is refused with 11285.
  std::uint16_t SendReceive();
  // Answers a server callback with one byte (REQUEST_CALLBACKRESPONSE).
  void AnswerCallback(std::uint8_t Answer);
  // Answers a server callback with one byte item per answer, in order.
  void AnswerCallback(std::initializer_list<std::uint8_t> Answers);

  // Runs one whole request under the session's lock: Pack adds the items,
  // Exchange sends them and waits for the reply (serving what callbacks its
  // caller serves), Read takes the reply's items once the server's error,
  // if any, is raised.
  template <typename TPack, typename TExchange, typename TRead>
  void RunRequest(std::uint16_t Code, TPack&& Pack, TExchange&& Exchange, TRead&& Read) {
    StartRemoteRequest();
    try {
      CheckForConnection();
      SetRequestCode(Code);
      BeginPack();
      Pack(*this);
      EndPack();
      Exchange(*this);
      CheckForException();
      Read(*this);
    } catch (...) {
      EndRemoteRequest();
      throw;
    }
    EndRemoteRequest();
  }

  std::uint16_t GetResultCode() const { return FReply.Code(); }
  std::uint32_t Unpack(void* Destination, std::uint32_t Size) {
    return FReply.Unpack(Destination, Size);
  }
  template <typename T>
  T UnpackValue() {
    return FReply.UnpackValue<T>();
  }
  std::string UnpackText() { return FReply.UnpackText(); }
  std::uint32_t SkipUnpack() { return FReply.SkipUnpack(); }
  std::uint32_t RemainingReplySize() const { return FReply.RemainingReplySize(); }
  // Raises the reply's error when its result code is not 0.
  void CheckForException();
  // Raises the reply's result code with the server's contexts.
  [[noreturn]] void UnpackException();

  // --- Connection ----------------------------------------------------------
  void Connect();
  // Closes the socket when connected (traced); LoggedIn stays.
  void Disconnect();
  void Login();
  void Logout();
  void SetSessionParams();
  void RemoveAllRemoteMemoryTables();
  void SetConnectionParams();
  void SetReconnectionParams();
  // A new socket with the same settings, proving the last login; 11280 when
  // there was none or the socket cannot be opened.
  void Reconnect();
  // Asks the reconnect callback, then reconnects; a refusal aborts silently.
  void HandleReconnect();
  // Reconnects when not connected, or when the server closed the idle
  // connection.
  void CheckForConnection();

  // --- Pinging -------------------------------------------------------------
  void StartPinging();
  void StopPinging();
  // The timer's tick: pulses the ping thread unless a ping still runs.
  void PingTimerTimer();

 private:
  bool OpenSocket();
  // One frame each way, traced; neither raises.
  bool InternalSend();
  TFrameReceiveResult InternalReceive();
  // The transfer's events go to the session's progress and time-out
  // callbacks.
  void SendProgress(std::uint32_t Bytes, std::uint16_t Percent) override;
  void ReceiveProgress(std::uint32_t Bytes, std::uint16_t Percent) override;
  int ProgressStep() const override;
  TStallAnswer Stalled() override;
  void* FrameCipher() const;
  // Disconnects and raises Code, keeping the socket error as its context.
  [[noreturn]] void DropConnection(std::uint16_t Code);
  // Runs a connect or reconnect exchange with Connecting set.
  void WhileConnecting(void (TRemoteConnection::*Exchange)());
  // Sends a frame of no items that gets no reply (a ping, the logout):
  // after a failure once more on a new connection, then given up.
  void SendOnly(std::uint16_t Code);
  void Ping();
  // Raises Code with the server's location as context (and the socket error).
  [[noreturn]] void RaiseRemote(std::uint16_t Code) const;
  void Trace(std::uint8_t Kind, std::uint32_t Start, std::uint16_t Code, std::uint32_t Bytes);
  std::string ClientID() const;

  TDataSession& FSession;
  TFrameTransport FTransport;
  TFramePacker FRequest;
  TFrameUnpacker FReply;
  // Kept for every frame of the connection, whichever request buffer is
  // being built (a reconnect or a callback's answer sets the request aside).
  TCompressor FCompressor;
  TDecompressor FDecompressor;
  std::uint16_t FRequestCode = 0;
  // The thread that connected first: the server ties the session to it.
  std::uint32_t FThreadValue = 0;
  bool FThreadValueSet = false;
  // The block of the last successful login, as sent: a reconnect proves
  // with it that it comes from the owner of the session.
  std::vector<std::uint8_t> FLoginBlock;
  // The ping thread, shared with the ping timer's handler, which may still
  // run for a moment after pinging stopped.
  std::shared_ptr<TPingShared> FPing;
};

}  // namespace vorlex
