/*
 * Opens, accepts, reads, writes and closes blocking TCP sockets through POSIX calls, turning errno
 * into the thread's last socket error. A client gets its descriptor from OSSocketConnect; a server
 * passes the listener from OSSocketListen to OSSocketAccept and gets one descriptor per
 * connection. The caller owns each descriptor it is handed and ends it with OSSocketClose.
 * Operations that tests can make fail ask for the injected error before their first system call,
 * so an injected failure opens no descriptor and moves no byte.
 */
#include "engine/foundation/os/sockets/os_sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

// Records errno as the thread's last socket error and answers Result.
template <typename T>
T Failed(T Result) {
  // Callers come here straight from the failing call, before another library call can change
  // errno.
  OSSetLastSocketError(static_cast<std::uint32_t>(errno));
  return Result;
}

// An injected failure: the armed errno becomes the last socket error.
bool Injected(const char* Operation) {
  const int Error = OSFailureInjection::Check(Operation);
  if (Error == 0) return false;
  OSSetLastSocketError(static_cast<std::uint32_t>(Error));
  return true;
}

// Records why getaddrinfo answered Code: a name it could not look up is
// reported as such, with the resolver's text; an address that is not one
// (no lookup was asked for) as an invalid argument.
void ResolverFailed(int Code, bool LookedUpName) {
  switch (Code) {
    // EAI_SYSTEM alone leaves its reason in errno; the other codes are the resolver's own numbers
    // and would be misread as errno values.
    case EAI_SYSTEM:
      OSSetLastSocketError(static_cast<std::uint32_t>(errno));
      return;
    case EAI_MEMORY:
      OSSetLastSocketError(ENOMEM);
      return;
    case EAI_NONAME:
      if (!LookedUpName) {
        OSSetLastSocketError(EINVAL);
        return;
      }
      break;
    default:
      break;
  }
  OSSetLastSocketError(OSSocketNameLookupFailed, ::gai_strerror(Code));
}

// close may overwrite errno, so the value from the earlier failure is put back afterwards.
void CloseKeepingError(int Descriptor) {
  const int Saved = errno;
  ::close(Descriptor);
  errno = Saved;
}

}  // namespace

int OSSocketConnect(const TOSSocketTarget& Target) {
  if (Injected("OSSocketConnect")) return OSInvalidSocket;
  const std::string& Node = Target.Host.empty() ? Target.Address : Target.Host;
  const std::string Service = Target.Service.empty() ? std::to_string(Target.Port) : Target.Service;
  addrinfo Hints{};
  Hints.ai_family = AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_protocol = IPPROTO_TCP;
  // Keeps an Address away from name lookup: a text such as "db1" fails with EAI_NONAME, which
  // ResolverFailed records as EINVAL.
  if (Target.Host.empty()) Hints.ai_flags = AI_NUMERICHOST;
  addrinfo* List = nullptr;
  const int Resolved = ::getaddrinfo(Node.c_str(), Service.c_str(), &Hints, &List);
  if (Resolved != 0) {
    ResolverFailed(Resolved, !Target.Host.empty());
    return OSInvalidSocket;
  }
  int Result = OSInvalidSocket;
  // Each failed entry overwrites this, so when no address connects, the last one tried gives the
  // reason.
  int Error = ECONNREFUSED;
  for (addrinfo* Entry = List; Entry != nullptr && Result == OSInvalidSocket;
       Entry = Entry->ai_next) {
    int Socket = ::socket(Entry->ai_family, Entry->ai_socktype | SOCK_CLOEXEC, Entry->ai_protocol);
    if (Socket < 0) {
      Error = errno;
      continue;
    }
    int Rc;
    do {
      Rc = ::connect(Socket, Entry->ai_addr, Entry->ai_addrlen);
    } while (Rc != 0 && errno == EINTR);
    if (Rc != 0) {
      // Saved before close, which may change errno.
      Error = errno;
      ::close(Socket);
      continue;
    }
    // Frames go out whole in one call each; waiting for more bytes to fill a
    // segment would only delay every round trip.
    int On = 1;
    ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
    Result = Socket;
  }
  ::freeaddrinfo(List);
  if (Result == OSInvalidSocket) OSSetLastSocketError(static_cast<std::uint32_t>(Error));
  return Result;
}

int OSSocketMaxBacklog() {
  int Maximum = SOMAXCONN;
  // listen() cuts a larger backlog to this setting, which may exceed the
  // header's SOMAXCONN.
  const int File = ::open("/proc/sys/net/core/somaxconn", O_RDONLY | O_CLOEXEC);
  if (File < 0) return Maximum;
  char Text[32] = {};
  const ssize_t Read = ::read(File, Text, sizeof Text - 1);
  ::close(File);
  int Setting = 0;
  // from_chars stops at the newline, so "4096\n" gives 4096. A text that does not parse, or a
  // smaller setting, leaves SOMAXCONN in force.
  if (Read > 0 && std::from_chars(Text, Text + Read, Setting).ec == std::errc())
    Maximum = std::max(Maximum, Setting);
  return Maximum;
}

namespace {

// The address to bind for BindAddress (empty: every interface); false for
// anything but a dotted IPv4 address.
bool BindAddressOf(const std::string& BindAddress, in_addr& Address) {
  if (BindAddress.empty()) {
    Address.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return ::inet_pton(AF_INET, BindAddress.c_str(), &Address) == 1;
}

}  // namespace

// Shares its parser with OSSocketListen, so the check and the bind cannot disagree about an
// address.
bool OSSocketIsBindAddress(const std::string& BindAddress) {
  in_addr Address{};
  return BindAddressOf(BindAddress, Address);
}

int OSSocketListen(const std::string& BindAddress, std::int32_t Port, int Backlog) {
  if (Injected("OSSocketListen")) return OSInvalidSocket;
  // Must come before the cast to 16 bits below, which would turn 65537 into port 1.
  if (Port < 0 || Port > 65535) {
    OSSetLastSocketError(EINVAL);
    return OSInvalidSocket;
  }
  if (Backlog < 0) Backlog = OSSocketMaxBacklog();
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<std::uint16_t>(Port));
  if (!BindAddressOf(BindAddress, Address.sin_addr)) {
    OSSetLastSocketError(EINVAL);
    return OSInvalidSocket;
  }
  int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (Socket < 0) return Failed(OSInvalidSocket);
  // Set before bind, where it takes effect: a restarted server can bind its port while old
  // connections linger in TIME_WAIT.
  int On = 1;
  ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  if (::bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0 ||
      ::listen(Socket, Backlog) != 0) {
    OSSetLastSocketError(static_cast<std::uint32_t>(errno));
    CloseKeepingError(Socket);
    return OSInvalidSocket;
  }
  return Socket;
}

std::int32_t OSSocketLocalPort(int Socket) {
  // Large enough for either family: listeners here are IPv4, but OSSocketConnect may have made an
  // IPv6 socket.
  sockaddr_storage Address{};
  socklen_t Length = sizeof Address;
  if (::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    return Failed(-1);
  }
  if (Address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&Address)->sin_port);
  }
  if (Address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&Address)->sin6_port);
  }
  // No system call failed, so errno says nothing here and the reason is set by hand.
  OSSetLastSocketError(EAFNOSUPPORT);
  return -1;
}

int OSSocketAccept(int Listener, std::string& PeerAddress) {
  // Cleared first, so that a failed accept does not leave an earlier peer's address behind.
  PeerAddress.clear();
  if (Injected("OSSocketAccept")) return OSInvalidSocket;
  sockaddr_in Address{};
  socklen_t Length = sizeof Address;
  int Socket;
  do {
    Socket = ::accept4(Listener, reinterpret_cast<sockaddr*>(&Address), &Length, SOCK_CLOEXEC);
  } while (Socket < 0 && errno == EINTR);
  if (Socket < 0) return Failed(OSInvalidSocket);
  char Text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &Address.sin_addr, Text, sizeof Text) != nullptr) PeerAddress = Text;
  int On = 1;
  ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
  return Socket;
}

std::int32_t OSSocketSend(int Socket, const void* Data, std::int32_t Count) {
  if (Injected("OSSocketSend")) return -1;
  const auto* Bytes = static_cast<const char*>(Data);
  std::int32_t Sent = 0;
  // send may take only part of the data: if 600 of 1000 bytes go out, the next call starts at
  // offset 600 with 400 left. A Count of 0 or less sends nothing and answers 0.
  while (Sent < Count) {
    // MSG_NOSIGNAL: a peer that went away fails the call instead of ending
    // the process with SIGPIPE.
    const ssize_t Rc =
        ::send(Socket, Bytes + Sent, static_cast<size_t>(Count - Sent), MSG_NOSIGNAL);
    if (Rc < 0) {
      if (errno == EINTR) continue;
      // Part of the data may already have gone out, and -1 does not tell how much, so the caller
      // cannot resume from here.
      return Failed(-1);
    }
    Sent += static_cast<std::int32_t>(Rc);
  }
  return Sent;
}

std::int32_t OSSocketReceive(int Socket, void* Data, std::int32_t Count) {
  if (Injected("OSSocketReceive")) return -1;
  for (;;) {
    const ssize_t Rc = ::recv(Socket, Data, static_cast<size_t>(Count), 0);
    // One successful recv ends the loop even with fewer than Count bytes; a caller that needs them
    // all must call again.
    if (Rc >= 0) return static_cast<std::int32_t>(Rc);
    if (errno != EINTR) return Failed(-1);
  }
}

bool OSSocketWaitForData(int Socket, std::uint32_t Milliseconds) {
  if (Injected("OSSocketWaitForData")) return false;
  pollfd Entry{Socket, POLLIN, 0};
  // poll takes a signed int in which a negative value means no limit, so 0xFFFFFFFF waits without
  // end.
  const int Timeout = Milliseconds > 0x7FFFFFFFu ? -1 : static_cast<int>(Milliseconds);
  for (;;) {
    const int Rc = ::poll(&Entry, 1, Timeout);
    if (Rc > 0) return true;
    // A timeout leaves the last socket error as it was, unlike a failure.
    if (Rc == 0) return false;
    if (errno != EINTR) return Failed(false);
  }
}

bool OSSocketPeerClosed(int Socket) {
  pollfd Entry{Socket, POLLIN, 0};
  if (::poll(&Entry, 1, 0) <= 0) return false;
  if ((Entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
  char Byte;
  // Readable can mean waiting bytes or the peer's close. Peeking tells them apart, 0 being the
  // close, and leaves the byte queued; MSG_DONTWAIT is needed because the socket itself blocks.
  const ssize_t Rc = ::recv(Socket, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (Rc == 0) return true;
  return Rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

void OSSocketShutdown(int Socket) {
  if (Socket != OSInvalidSocket) ::shutdown(Socket, SHUT_RDWR);
}

void OSSocketClose(int& Socket) {
  if (Socket == OSInvalidSocket) return;
  ::close(Socket);
  // Descriptor numbers are reused, so a second close through this variable must not reach the
  // number's next owner.
  Socket = OSInvalidSocket;
}

std::uint64_t OSSocketRaiseDescriptorLimit(std::uint64_t Wanted) {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return 0;
  if (Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Wanted) {
    rlimit Raised = Limit;
    // With a hard limit of 4096, a Wanted of 10000 raises the soft limit to 4096.
    Raised.rlim_cur =
        Limit.rlim_max == RLIM_INFINITY ? Wanted : std::min<rlim_t>(Wanted, Limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &Raised) == 0) Limit = Raised;
  }
  return Limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : Limit.rlim_cur;
}

}  // namespace vorlex
