// What a table needs from the database that opened it: where its files live,
// the database's lock file and transaction state, and the settings and table
// passwords of the database's session. The database object implements it and
// hands itself to every TDataTable it makes; tests give a small stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TDataSession;
class TDataDirectoryLocks;
class TDataPassword;

class TTableDirectory {
 public:
  virtual ~TTableDirectory() = default;

  virtual TDataSession* GetDataSession() const = 0;
  // The database directory with its trailing separator (in-memory: the path
  // its memory files are named with, possibly empty).
  virtual std::string GetDataDirectoryPath() const = 0;
  // The database's name for messages.
  virtual std::string GetProperDataDirectoryName() const = 0;
  virtual bool GetInMemory() const = 0;
  virtual bool GetIsRemote() const = 0;
  virtual bool GetConnected() const = 0;
  // Tables stay open after their last cursor closes (not exclusive ones).
  virtual bool GetKeepTablesOpen() const = 0;
  // The running transaction covers only a list of tables.
  virtual bool GetRestrictedTransaction() const = 0;
  // The database's lock file; null for a remote database.
  virtual TDataDirectoryLocks* GetDirectoryLocks() const = 0;

  // Session settings.
  virtual std::int32_t GetLockRetryCount() const = 0;
  virtual std::uint32_t GetLockWaitTime() const = 0;
  virtual bool GetStrictChangeDetection() const = 0;
  virtual bool GetForceBufferFlush() const = 0;

  // Session passwords. The active password whose key deciphers Stored into
  // its own digest, or null.
  virtual TDataPassword* CheckForDigest(const TMD5Digest& Stored) = 0;
  // The active password with exactly this text, or null.
  virtual TDataPassword* GetDataPassword(const std::string& Text) = 0;
  // Adds a password to the session's active list (empty or known: ignored).
  virtual void AddPassword(const std::string& Text) = 0;
  // Asks the session's password callback; true when the caller should look
  // again, false when the user gave up (or no callback is set).
  virtual bool AskForPassword() = 0;
};

}  // namespace vorlex
