// Moving whole frames over one connected socket, the same for both ends:
// sending in chunks of at most 64 KiB with progress, and receiving a frame
// whose size is checked against the frame limit before anything is
// allocated for it, then opened with the codec. The owner of the transport
// decides what progress means and what a stalled peer costs.
#pragma once

#include <cstdint>

#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/storage/remote/frame_codec.h"

namespace vorlex {

// What a transfer tells its owner and asks it while a frame moves.
class TFrameTransferEvents {
 public:
  virtual ~TFrameTransferEvents() = default;
  // Percent is reported whenever it grew by at least ProgressStep since the
  // last report, first at 0 and last at 100.
  virtual void SendProgress(std::uint32_t Bytes, std::uint16_t Percent) = 0;
  virtual void ReceiveProgress(std::uint32_t Bytes, std::uint16_t Percent) = 0;
  virtual int ProgressStep() const = 0;
  // A frame stalled for the whole time-out in its middle.
  enum class TStallAnswer { KeepWaiting, LoseConnection, Abandon };
  virtual TStallAnswer Stalled() = 0;
};

// How a frame is received.
struct TFrameReceiveOptions {
  // How long one wait for bytes lasts.
  std::uint32_t TimeoutMs = 0;
  // The largest frame accepted, before and after inflating.
  std::uint32_t Limit = 0;
  // When set, the cipher context the frame is deciphered with.
  void* Cipher = nullptr;
  // The decompressor the connection keeps for its frames (none: one for
  // this frame alone).
  TDecompressor* Decompressor = nullptr;
};

enum class TFrameReceiveResult {
  // Nothing came within the time-out (no byte of the frame was read).
  Timeout,
  Complete,
  // A broken connection, a foreign signature or a frame no peer may send.
  Broken,
  // The owner gave up on a stalled frame.
  Abandoned,
  // The whole frame arrived, but its payload does not inflate within the
  // limit: the connection is still in step.
  Undecompressible
};

class TFrameTransport {
 public:
  TFrameTransport() = default;
  ~TFrameTransport() { Close(); }
  TFrameTransport(const TFrameTransport&) = delete;
  TFrameTransport& operator=(const TFrameTransport&) = delete;

  // Connects (closing any socket before); false with the last socket error
  // set when it cannot.
  bool Open(const TOSSocketTarget& Target);
  // Takes over a connected socket (an accepted connection), and gives it
  // back without closing it.
  void Adopt(int Socket);
  int Release() {
    const int Socket = FSocket;
    FSocket = OSInvalidSocket;
    return Socket;
  }
  void Close() { OSSocketClose(FSocket); }
  bool IsOpen() const { return FSocket != OSInvalidSocket; }
  // Whether the peer closed the idle connection (nothing is consumed).
  bool PeerClosed() const { return IsOpen() && OSSocketPeerClosed(FSocket); }

  // Sends Total bytes of Frame; false when the connection broke (never
  // raises: an exception of an event counts as a failure).
  bool Send(const std::uint8_t* Frame, std::uint32_t Total, TFrameTransferEvents& Events);
  // Receives the next frame into Reader and opens it (never raises).
  TFrameReceiveResult Receive(TFrameUnpacker& Reader, const TFrameReceiveOptions& Options,
                              TFrameTransferEvents& Events);

 private:
  TFrameReceiveResult ReadBytes(std::uint8_t* At, std::uint32_t Count, std::uint32_t Offset,
                                std::uint32_t Total, std::uint32_t TimeoutMs,
                                TFrameTransferEvents& Events, int& LastPercent);

  int FSocket = OSInvalidSocket;
};

}  // namespace vorlex
