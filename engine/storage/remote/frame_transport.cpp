/*
 * Moves frames over one socket, reporting progress to an events object and turning failures into
 * return values. Receive makes two ReadBytes passes: a fixed head, whose signature and size are
 * checked, then the rest, straight into the unpacker's buffer, which is opened last. Send and
 * Receive catch exceptions as well, so after a failure a frame may be left half moved and the
 * socket out of step.
 */
#include "engine/storage/remote/frame_transport.h"

#include <algorithm>
#include <cstring>

namespace vorlex {

namespace {

// Percent of Done in Total, when it is due after LastPercent: below 100
// (the end is reported once, by the caller) and grown by at least Step.
bool ProgressDue(std::uint64_t Done, std::uint32_t Total, int Step, int& LastPercent,
                 std::uint16_t& Percent) {
  // Receive reads the head with Total 0, as the size is not known yet: nothing is reported and
  // nothing is divided by zero.
  if (Total == 0) return false;
  // Done is 64 bits wide because the product can pass 32 bits: 50,000,000 bytes times 100 is
  // 5,000,000,000.
  const int Now = static_cast<int>(Done * 100 / Total);
  if (Now >= 100 || Now < LastPercent + Step) return false;
  LastPercent = Now;
  Percent = static_cast<std::uint16_t>(Now);
  return true;
}

}  // namespace

bool TFrameTransport::Open(const TOSSocketTarget& Target) {
  Close();
  FSocket = OSSocketConnect(Target);
  return IsOpen();
}

void TFrameTransport::Adopt(int Socket) {
  Close();
  FSocket = Socket;
}

bool TFrameTransport::Send(const std::uint8_t* Frame, std::uint32_t Total,
                           TFrameTransferEvents& Events) {
  try {
    if (!IsOpen()) return false;
    const int Step = Events.ProgressStep();
    Events.SendProgress(0, 0);
    std::uint32_t Sent = 0;
    int LastPercent = 0;
    while (Sent < Total) {
      // A frame of 150,000 bytes goes as 65,536, 65,536 and 18,928. With a step of 10 the reports
      // are 0, 43, 87 and 100, the last one made after the loop.
      const std::uint32_t Chunk = std::min(Total - Sent, FrameChunkSize);
      // A short send counts as a failure; it is not continued from where it stopped.
      if (OSSocketSend(FSocket, Frame + Sent, static_cast<std::int32_t>(Chunk)) !=
          static_cast<std::int32_t>(Chunk)) {
        return false;
      }
      Sent += Chunk;
      std::uint16_t Percent = 0;
      if (ProgressDue(Sent, Total, Step, LastPercent, Percent)) Events.SendProgress(Sent, Percent);
    }
    Events.SendProgress(Total, 100);
    return true;
  } catch (...) {
    return false;
  }
}

TFrameReceiveResult TFrameTransport::ReadBytes(std::uint8_t* At, std::uint32_t Count,
                                               std::uint32_t Offset, std::uint32_t Total,
                                               std::uint32_t TimeoutMs,
                                               TFrameTransferEvents& Events, int& LastPercent) {
  const int Step = Events.ProgressStep();
  std::uint32_t Got = 0;
  while (Got < Count) {
    // The time-out covers one wait, not the whole read: each piece that arrives starts a new
    // period.
    if (!OSSocketWaitForData(FSocket, TimeoutMs)) {
      // A frame stalled in its middle: the owner decides, as for a frame
      // that never starts, instead of waiting forever.
      switch (Events.Stalled()) {
        case TFrameTransferEvents::TStallAnswer::KeepWaiting:
          // Goes back to the while loop with Got unchanged, so the bytes already read are kept.
          continue;
        case TFrameTransferEvents::TStallAnswer::LoseConnection:
          return TFrameReceiveResult::Broken;
        case TFrameTransferEvents::TStallAnswer::Abandon:
          return TFrameReceiveResult::Abandoned;
      }
    }
    const std::uint32_t Chunk = std::min(Count - Got, FrameChunkSize);
    const std::int32_t Received =
        OSSocketReceive(FSocket, At + Got, static_cast<std::int32_t>(Chunk));
    if (Received <= 0) return TFrameReceiveResult::Broken;
    // Fewer bytes than asked for are normal; the next pass asks for the rest.
    Got += static_cast<std::uint32_t>(Received);
    std::uint16_t Percent = 0;
    // Offset adds the head already read, so the percentage is of the whole frame.
    if (ProgressDue(std::uint64_t{Offset} + Got, Total, Step, LastPercent, Percent)) {
      Events.ReceiveProgress(Offset + Got, Percent);
    }
  }
  return TFrameReceiveResult::Complete;
}

TFrameReceiveResult TFrameTransport::Receive(TFrameUnpacker& Reader,
                                             const TFrameReceiveOptions& Options,
                                             TFrameTransferEvents& Events) {
  try {
    if (!IsOpen()) return TFrameReceiveResult::Broken;
    // Waiting here first separates silence before a frame (Timeout) from a stall inside one, which
    // ReadBytes puts to Events.
    if (!OSSocketWaitForData(FSocket, Options.TimeoutMs)) return TFrameReceiveResult::Timeout;
    Events.ReceiveProgress(0, 0);
    std::uint8_t Head[FrameCipherOffset];
    int LastPercent = 0;
    TFrameReceiveResult Result =
        ReadBytes(Head, FrameCipherOffset, 0, 0, Options.TimeoutMs, Events, LastPercent);
    if (Result != TFrameReceiveResult::Complete) return Result;
    if (!KnownFrameSignature(Head)) return TFrameReceiveResult::Broken;
    std::uint32_t Total;
    std::memcpy(&Total, Head + FrameTotalOffset, sizeof Total);
    // Checked before anything is allocated for it.
    if (!ValidFrameTotal(Total, Options.Limit)) return TFrameReceiveResult::Broken;
    std::uint8_t* Frame = Reader.Prepare(Total);
    std::memcpy(Frame, Head, FrameCipherOffset);
    // The subtraction is unsigned, so Total must be at least FrameCipherOffset by this point.
    Result = ReadBytes(Frame + FrameCipherOffset, Total - FrameCipherOffset, FrameCipherOffset,
                       Total, Options.TimeoutMs, Events, LastPercent);
    if (Result != TFrameReceiveResult::Complete) return Result;
    // 100 means that the bytes have arrived; opening the frame can still fail.
    Events.ReceiveProgress(Total, 100);
    switch (Reader.BeginUnpack(Options.Cipher, Options.Limit, Options.Decompressor)) {
      case TUnpackStatus::Ok:
        return TFrameReceiveResult::Complete;
      case TUnpackStatus::BadFrame:
        return TFrameReceiveResult::Broken;
      case TUnpackStatus::Undecompressible:
        return TFrameReceiveResult::Undecompressible;
    }
    return TFrameReceiveResult::Broken;
  } catch (...) {
    return TFrameReceiveResult::Broken;
  }
}

}  // namespace vorlex
