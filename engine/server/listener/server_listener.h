// TServerListener: one listening port of the server. It accepts connections
// on a thread of its own and gives each to a connection thread made by its
// factory; it caps the connections it serves at once (one beyond the cap is
// closed at once, and its owner told), and on Stop breaks every connection
// and waits for all its threads. Connections run on the threads of its thread cache, at lower
// priority: up to ThreadCacheSize finished threads wait for the next
// connections, holding no socket. A connection closes its socket itself as
// it ends, and each ending connection frees those that ended before it, so
// a burst of connections leaves nothing behind once it is over, whether or
// not another client comes.
//
// Connections that have not logged in yet have limits of their own, in all
// and per client address, below the cap: a new connection beyond either
// closes the oldest such connection (of its address when that limit is
// reached), so that connections which never log in can neither fill the
// cap nor keep a newer client from trying.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/os/os_thread.h"
#include "engine/foundation/os/os_thread_cache.h"

namespace vorlex {

class TBaseThread;

// Makes the thread for an accepted socket (with the peer's dotted address).
using TConnectionFactory =
    std::function<std::unique_ptr<TBaseThread>(int Socket, const std::string& PeerAddress)>;

struct TListenerOptions {
  // Dotted IPv4 address; empty listens on every interface.
  std::string BindAddress;
  // 0 lets the system choose (BoundPort tells which).
  std::int32_t Port = 0;
  // Connections served at once, asked at each acceptance (it may follow a
  // setting that changes while the port runs).
  std::function<std::uint32_t()> MaxConnections = [] { return 1024u; };
  // Told, on the accepting thread, of each connection closed at once for
  // the cap, with the client's address; none: not told.
  std::function<void(const std::string& PeerAddress)> ClosedAtCap{};
  // Finished connection threads kept for the next connections.
  std::size_t ThreadCacheSize = 0;
  // Connections not yet logged in, in all and from one address.
  std::uint32_t MaxWaitingLogins = 256;
  std::uint32_t MaxWaitingLoginsPerAddress = 64;
};

class TServerListener {
 public:
  explicit TServerListener(TConnectionFactory Factory);
  // Stops.
  ~TServerListener();
  TServerListener(const TServerListener&) = delete;
  TServerListener& operator=(const TServerListener&) = delete;

  // Raises 11280 when the port cannot be opened: its server address is the
  // bind address and port ("127.0.0.1:12005"), its message and socket error
  // the system's reason ("Address already in use"). A running listener is
  // stopped first.
  void Start(const TListenerOptions& Options);
  // Closes the port, breaks every connection and joins every thread.
  void Stop();
  bool Active() const { return FActive; }
  std::int32_t BoundPort() const { return FBoundPort; }
  // Connection threads not yet reaped.
  std::size_t ThreadCount();

 private:
  void AcceptLoop();
  // Joins and frees the threads that ended (any thread; a connection's own
  // thread calls it as its last act, before it counts as ended itself).
  void Reap();
  // Crowds out the oldest connection waiting for a login when one more
  // from Peer would pass a limit. REQUIRES: FThreadsLock held.
  void MakeRoomForWaiting(const std::string& Peer);
  // Threads whose connection is still open. REQUIRES: FThreadsLock held.
  std::size_t OpenConnections() const;

  TConnectionFactory FFactory;
  TListenerOptions FOptions;
  int FSocket = -1;
  std::atomic<bool> FActive{false};
  std::atomic<bool> FStopping{false};
  std::int32_t FBoundPort = 0;
  TOSThread FAcceptThread;
  // Declared before the connections: it outlives them.
  TOSThreadCache FThreadCache{{.Priority = TOSThreadPriority::Lower}};
  std::mutex FThreadsLock;
  std::vector<std::unique_ptr<TBaseThread>> FThreads;
};

}  // namespace vorlex
