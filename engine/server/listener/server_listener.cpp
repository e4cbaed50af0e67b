/*
 * Owns one listening socket and the connection threads that come from it. Start opens the port and
 * launches the accept thread, which takes each accepted socket through reaping, the login limits
 * and the cap before the factory makes a thread of it for FThreads. Finished threads are moved out
 * of that vector under FThreadsLock and joined once the lock is released. Stop ends the accept
 * thread first, so that no connection can be added while the others are being ended.
 */
#include "engine/server/listener/server_listener.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/connection/base_thread.h"

namespace vorlex {

namespace {

// A port that could not be opened: 11280 at the bind address and port, with
// the reason as its message.
[[noreturn]] void RaiseStartFailure(const TListenerOptions& Options, const std::string& Reason) {
  const std::string Address = Options.BindAddress.empty() ? "0.0.0.0" : Options.BindAddress;
  RaiseEngineError(
      VORLEX_REMOTECONNECT,
      {.ServerAddress = Address + ":" + std::to_string(Options.Port), .Message = Reason});
}

}  // namespace

TServerListener::TServerListener(TConnectionFactory Factory) : FFactory(std::move(Factory)) {}

TServerListener::~TServerListener() {
  Stop();
}

void TServerListener::Start(const TListenerOptions& Options) {
  Stop();
  FSocket = OSSocketListen(Options.BindAddress, Options.Port);
  if (FSocket == OSInvalidSocket) {
    // Read straight after the failed call, before another socket call can replace it.
    const std::uint32_t Error = OSLastSocketError();
    const std::string Reason =
        OSLastSocketErrorText() + " (socket error " + std::to_string(Error) + ")";
    PendingSocketError() = static_cast<std::int32_t>(Error);
    RaiseStartFailure(Options, Reason);
  }
  FOptions = Options;
  FThreadCache.SetCapacity(Options.ThreadCacheSize);
  FBoundPort = OSSocketLocalPort(FSocket);
  // Cleared before the thread starts: AcceptLoop tests it first and would return at once if an
  // earlier Stop had left it set.
  FStopping = false;
  if (!FAcceptThread.Start([this] { AcceptLoop(); }, std::size_t{256} << 10)) {
    // FActive is still false, so a later Stop would return early and leave this socket open; it is
    // closed here instead.
    OSSocketClose(FSocket);
    FBoundPort = 0;
    RaiseStartFailure(Options, "no thread to accept connections");
  }
  FActive = true;
}

void TServerListener::Stop() {
  if (!FActive) return;
  // Set before the shutdown, so that an accept woken by it finds the flag and leaves the loop
  // instead of retrying.
  FStopping = true;
  OSSocketShutdown(FSocket);
  FAcceptThread.Join();
  // Closed only after the join: until then the accept thread may still use the descriptor.
  OSSocketClose(FSocket);
  std::vector<std::unique_ptr<TBaseThread>> Threads;
  {
    std::lock_guard<std::mutex> Lock(FThreadsLock);
    // Taken out so that the joins below run without the lock. An ending connection calls Reap,
    // which needs FThreadsLock, and joining it with the lock held would deadlock.
    Threads.swap(FThreads);
  }
  for (auto& Thread : Threads) Thread->Terminate();
  for (auto& Thread : Threads) Thread->Join();
  Threads.clear();
  // A stopped port keeps no threads.
  FThreadCache.Trim();
  FBoundPort = 0;
  FActive = false;
}

std::size_t TServerListener::ThreadCount() {
  Reap();
  std::lock_guard<std::mutex> Lock(FThreadsLock);
  return FThreads.size();
}

void TServerListener::Reap() {
  std::vector<std::unique_ptr<TBaseThread>> Ended;
  {
    std::lock_guard<std::mutex> Lock(FThreadsLock);
    for (auto It = FThreads.begin(); It != FThreads.end();) {
      if ((*It)->Finished()) {
        Ended.push_back(std::move(*It));
        It = FThreads.erase(It);
      } else {
        ++It;
      }
    }
  }
  for (auto& Thread : Ended) Thread->Join();
}

void TServerListener::MakeRoomForWaiting(const std::string& Peer) {
  std::size_t Waiting = 0, FromPeer = 0;
  TBaseThread* OldestWaiting = nullptr;
  TBaseThread* OldestFromPeer = nullptr;
  // FThreads is in the order of acceptance.
  for (const auto& Thread : FThreads) {
    if (!Thread->AwaitingLogin()) continue;
    ++Waiting;
    if (OldestWaiting == nullptr) OldestWaiting = Thread.get();
    if (Thread->ClientAddress() != Peer) continue;
    ++FromPeer;
    if (OldestFromPeer == nullptr) OldestFromPeer = Thread.get();
  }
  // The address limit is tried first, and at most one connection is crowded out per call. With a
  // limit of 64, a peer with 64 waiting connections loses its oldest when the next arrives. The
  // null tests cover a limit of 0, which is reached even with nobody waiting.
  if (FromPeer >= FOptions.MaxWaitingLoginsPerAddress && OldestFromPeer != nullptr)
    OldestFromPeer->CrowdOut();
  else if (Waiting >= FOptions.MaxWaitingLogins && OldestWaiting != nullptr)
    OldestWaiting->CrowdOut();
}

std::size_t TServerListener::OpenConnections() const {
  // A closed connection's thread is about to end: it holds no place.
  return static_cast<std::size_t>(std::count_if(
      FThreads.begin(), FThreads.end(), [](const auto& Thread) { return Thread->Connected(); }));
}

void TServerListener::AcceptLoop() {
  while (!FStopping) {
    std::string Peer;
    int Socket = OSSocketAccept(FSocket, Peer);
    if (Socket == OSInvalidSocket) {
      if (FStopping) break;
      // Out of descriptors and the like: give the system a moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    Reap();
    // Asked before locking, so the owner's callback does not run under FThreadsLock.
    const std::uint32_t Cap = FOptions.MaxConnections();
    bool AtCap = false;
    {
      std::lock_guard<std::mutex> Lock(FThreadsLock);
      if (!FStopping) MakeRoomForWaiting(Peer);
      AtCap = !FStopping && OpenConnections() >= Cap;
      // Tested again because Stop may have begun since the accept returned.
      if (FStopping || AtCap) {
        OSSocketClose(Socket);
      } else {
        std::unique_ptr<TBaseThread> Thread;
        try {
          Thread = FFactory(Socket, Peer);
        } catch (...) {
          OSSocketClose(Socket);
          continue;
        }
        // The new thread may end before it is in the list; its Reap then waits for the lock held
        // here.
        if (Thread->Start(&FThreadCache, [this] { Reap(); })) FThreads.push_back(std::move(Thread));
      }
    }
    // Told outside the lock: the owner logs.
    if (AtCap && FOptions.ClosedAtCap) FOptions.ClosedAtCap(Peer);
  }
}

}  // namespace vorlex
