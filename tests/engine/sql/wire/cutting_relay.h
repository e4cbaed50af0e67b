// A loopback relay between remote sessions and the database server that can
// lose a reply: the request of a chosen code reaches the server and runs,
// its reply is dropped and the client's connection closed, so that the
// client reconnects (through the relay again) not knowing what happened.
// It counts the requests it forwards by code. Frames are read by their
// header only; the sessions that use it must not encipher their frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/storage/remote/frame_codec.h"

namespace vorlex::testing {

class TCuttingRelay {
 public:
  explicit TCuttingRelay(std::int32_t ServerPort)
      : FServerPort(ServerPort), FListener(OSSocketListen("127.0.0.1", 0)) {
    FPort = OSSocketLocalPort(FListener);
    FAccepting = std::thread([this] { Accept(); });
  }
  ~TCuttingRelay() {
    OSSocketShutdown(FListener);
    FAccepting.join();
    {
      const std::lock_guard<std::mutex> Guard(FLock);
      for (const auto& Link : FLinks) Link->Stop();
    }
    for (const auto& Link : FLinks) Link->Join();
    OSSocketClose(FListener);
  }
  TCuttingRelay(const TCuttingRelay&) = delete;
  TCuttingRelay& operator=(const TCuttingRelay&) = delete;

  std::int32_t Port() const { return FPort; }
  // The next reply to a request of Code is lost.
  void CutReplyOf(std::uint16_t Code) {
    const std::lock_guard<std::mutex> Guard(FLock);
    FCuts.insert(Code);
  }
  // How many requests of Code were forwarded.
  int Seen(std::uint16_t Code) {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FSeen[Code];
  }

 private:
  // One client connection and the server connection made for it.
  class TLink {
   public:
    TLink(TCuttingRelay& Relay, int Client, int Server)
        : FRelay(Relay), FClient(Client), FServer(Server) {
      FUp = std::thread([this] { Pump(FClient, FServer, true); });
      FDown = std::thread([this] { Pump(FServer, FClient, false); });
    }
    ~TLink() {
      OSSocketClose(FClient);
      OSSocketClose(FServer);
    }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;
    void Stop() {
      OSSocketShutdown(FClient);
      OSSocketShutdown(FServer);
    }
    void Join() {
      FUp.join();
      FDown.join();
    }

   private:
    void Pump(int From, int To, bool Requests) {
      std::vector<std::uint8_t> Frame;
      while (ReadFrame(From, Frame)) {
        if (Requests) {
          std::uint16_t Code = 0;
          std::memcpy(&Code, Frame.data() + 21, 2);
          FCutNext = FRelay.Forwarded(Code) || FCutNext;
        } else if (FCutNext.exchange(false)) {
          Stop();
          return;
        }
        if (OSSocketSend(To, Frame.data(), static_cast<std::int32_t>(Frame.size())) < 0) break;
      }
      Stop();
    }
    static bool ReadExactly(int Socket, std::uint8_t* Into, std::uint32_t Count) {
      while (Count > 0) {
        const std::int32_t Got = OSSocketReceive(Socket, Into, static_cast<std::int32_t>(Count));
        if (Got <= 0) return false;
        Into += Got;
        Count -= static_cast<std::uint32_t>(Got);
      }
      return true;
    }
    static bool ReadFrame(int Socket, std::vector<std::uint8_t>& Frame) {
      Frame.resize(FrameCipherOffset);
      if (!ReadExactly(Socket, Frame.data(), FrameCipherOffset)) return false;
      std::uint32_t Total = 0;
      std::memcpy(&Total, Frame.data() + FrameTotalOffset, 4);
      if (Total < FrameMinimumSize || Total > (64u << 20)) return false;
      Frame.resize(Total);
      return ReadExactly(Socket, Frame.data() + FrameCipherOffset, Total - FrameCipherOffset);
    }

    TCuttingRelay& FRelay;
    int FClient;
    int FServer;
    std::atomic<bool> FCutNext{false};
    std::thread FUp;
    std::thread FDown;
  };

  void Accept() {
    for (;;) {
      std::string Peer;
      int Client = OSSocketAccept(FListener, Peer);
      if (Client == OSInvalidSocket) return;
      TOSSocketTarget Target;
      Target.Address = "127.0.0.1";
      Target.Port = FServerPort;
      int Server = OSSocketConnect(Target);
      if (Server == OSInvalidSocket) {
        OSSocketClose(Client);
        continue;
      }
      const std::lock_guard<std::mutex> Guard(FLock);
      FLinks.push_back(std::make_unique<TLink>(*this, Client, Server));
    }
  }
  // Counts a request; whether its reply is to be lost.
  bool Forwarded(std::uint16_t Code) {
    const std::lock_guard<std::mutex> Guard(FLock);
    ++FSeen[Code];
    return FCuts.erase(Code) > 0;
  }

  std::int32_t FServerPort;
  int FListener;
  std::int32_t FPort = 0;
  std::mutex FLock;
  std::set<std::uint16_t> FCuts;
  std::map<std::uint16_t, int> FSeen;
  std::vector<std::unique_ptr<TLink>> FLinks;
  std::thread FAccepting;
};

}  // namespace vorlex::testing
