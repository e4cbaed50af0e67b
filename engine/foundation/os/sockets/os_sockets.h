// Blocking TCP sockets: the remote session's connection to a database server
// and the server's listeners. The only place that calls the socket API.
// Functions never raise: they answer -1 or false, and the caller reads the
// reason at once through OSLastSocketError (os_errors.h), which each failing
// call here sets for the calling thread.
//
// Failure injection (files/failure_injection.h) can fail "OSSocketConnect",
// "OSSocketListen", "OSSocketAccept", "OSSocketSend", "OSSocketReceive" and
// "OSSocketWaitForData", so tests can break a connection at any step.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// A socket descriptor; OSInvalidSocket for none.
inline constexpr int OSInvalidSocket = -1;

// Where a client connects: a host name when Host is set, else the numeric
// Address; the service name or number Service when set, else Port.
struct TOSSocketTarget {
  std::string Host;
  std::string Address;
  std::int32_t Port = 0;
  std::string Service;
};

// A connected blocking TCP socket (close-on-exec, no send delay for small
// frames), or OSInvalidSocket. Every address the name gives is tried in turn.
// A host name the resolver cannot look up fails with OSSocketNameLookupFailed
// and the resolver's text (OSLastSocketErrorText); an Address that is not a
// numeric address with EINVAL.
int OSSocketConnect(const TOSSocketTarget& Target);
// The longest queue of connections not yet accepted that the system lets a
// listener have: net.core.somaxconn, and never less than SOMAXCONN.
int OSSocketMaxBacklog();
// A Backlog that asks for OSSocketMaxBacklog.
inline constexpr int OSSocketSystemBacklog = -1;
// An IPv4 listener bound to BindAddress (dotted; empty means every
// interface) and Port (0 lets the system choose: OSSocketLocalPort tells
// which), or OSInvalidSocket. Backlog bounds the connections the system
// completes before they are accepted; by default the system's maximum, so
// that a burst of clients is queued instead of left retrying its SYN.
int OSSocketListen(const std::string& BindAddress, std::int32_t Port,
                   int Backlog = OSSocketSystemBacklog);
// Whether BindAddress is one OSSocketListen takes: empty (every interface)
// or a dotted IPv4 address. A host name is not: it can stand for several
// addresses, of which a listener binds one.
bool OSSocketIsBindAddress(const std::string& BindAddress);
// The local port a socket is bound to; -1 on failure.
std::int32_t OSSocketLocalPort(int Socket);
// Waits for the next connection; the new socket, with the peer's dotted
// address in PeerAddress, or OSInvalidSocket.
int OSSocketAccept(int Listener, std::string& PeerAddress);
// Sends all Count bytes (a peer that went away is an error, never a signal);
// answers Count, or -1 when the connection broke.
std::int32_t OSSocketSend(int Socket, const void* Data, std::int32_t Count);
// Receives up to Count bytes: the number received, 0 when the peer closed
// the connection, -1 on failure.
std::int32_t OSSocketReceive(int Socket, void* Data, std::int32_t Count);
// Waits up to Milliseconds for bytes to read (or for the peer's close, which
// reads as 0 bytes); true when a receive would not block.
bool OSSocketWaitForData(int Socket, std::uint32_t Milliseconds);
// Whether the peer has closed (or reset) a connection that has nothing to
// read: a connection found dead while idle, before anything is sent on it.
// Never blocks and consumes no byte.
bool OSSocketPeerClosed(int Socket);
// Stops both directions: a receive blocked on the socket in another thread
// returns. The descriptor stays open until OSSocketClose.
void OSSocketShutdown(int Socket);
// Closes the socket and sets it to OSInvalidSocket; nothing for none.
void OSSocketClose(int& Socket);
// Raises the process's soft limit on open descriptors towards Wanted (never
// beyond the hard limit, never lowering it); the soft limit now in force.
std::uint64_t OSSocketRaiseDescriptorLimit(std::uint64_t Wanted);

}  // namespace vorlex
