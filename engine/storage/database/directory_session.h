// TDirectorySession: what a database reads of the session it belongs to:
// whether the session is remote or a server's, its connection state, the
// lock and flush settings its tables obey, its progress steps and its table
// passwords. The session implements it, so that a database is made and
// works knowing no more of its session than this.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TDataSession;
class TDataPassword;

// The lock settings of a new session, and of a database without one.
inline constexpr std::uint8_t DefaultLockRetryCount = 15;
inline constexpr std::uint16_t DefaultLockWaitTime = 100;

class TDirectorySession {
 public:
  virtual ~TDirectorySession() = default;

  // The session object itself, for the layers above that work with the
  // whole session.
  virtual TDataSession* GetDataSession() = 0;

  // --- Connection -----------------------------------------------------------
  virtual bool GetIsRemote() const = 0;
  // A server engine's session running a remote client's request.
  virtual bool GetIsServer() const = 0;
  // The server's host or address; empty for a local session.
  virtual std::string GetRemoteLocation() const = 0;
  virtual bool GetRemoteEncryption() const = 0;
  virtual bool GetConnected() const = 0;
  // Fixed point with four decimals: 42500 is version 4.25; 0 when local.
  virtual std::int64_t GetRemoteVersion() const = 0;
  virtual std::int32_t GetRemoteBuildNumber() const = 0;

  // --- Settings -------------------------------------------------------------
  // 100 div the progress steps; 100 when there are none.
  virtual int GetProgressPercent() const = 0;
  virtual std::uint8_t GetLockRetryCount() const = 0;
  virtual std::uint16_t GetLockWaitTime() const = 0;
  virtual bool GetForceBufferFlush() const = 0;
  virtual bool GetStrictChangeDetection() const = 0;

  // --- Table passwords ------------------------------------------------------
  // The first active password whose key deciphers Stored into its own digest.
  virtual TDataPassword* CheckForDigest(const TMD5Digest& Stored) const = 0;
  virtual TDataPassword* GetDataPassword(const std::string& Password) const = 0;
  virtual void AddPassword(const std::string& Password) = 0;
  // The password function's answer; false without one.
  virtual bool AskForPassword() = 0;
};

}  // namespace vorlex
