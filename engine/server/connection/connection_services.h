// What a connection thread uses of its server: its name, the log (and the
// throttle on the closures of connections that never log in), the
// configuration (time-outs, addresses, users), the key of the connection
// cipher and the bounds on what a peer may send. The server hands these to
// every thread it starts; a thread never reaches the server object itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TConfiguration;
class TLoginClosureThrottle;
class TServerLog;

// Frames a connection may send before its session has a user.
inline constexpr std::uint32_t FrameLimitBeforeLogin = 65536;

struct TConnectionServices {
  TServerLog& Log;
  TConfiguration& Configuration;
  // The MD5 digest of the encryption password: each thread keys a cipher
  // context of its own with it.
  TMD5Digest CipherDigest{};
  // The largest frame accepted from a logged-in client, before and after
  // inflating.
  std::uint32_t FrameLimit = 0;
  // Connections must be enciphered.
  bool EncryptedOnly = false;
  // How long a connection may go without logging in, from its acceptance.
  std::uint32_t LoginTimeoutMs = 30000;
  // The server's name: the server address of the errors its ports log.
  std::string ServerName{};
  // Holds back the closures of connections that never logged in beyond
  // the first few of an address; none logs every closure.
  TLoginClosureThrottle* ClosureLog = nullptr;
};

}  // namespace vorlex
