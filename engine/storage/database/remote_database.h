// The remote road of a database's operations. A database of a remote session
// keeps no files: its table listing, table existence and transaction calls
// become requests to the server. The wire layer installs its implementation
// here; without one, a remote operation fails as a connection that cannot be
// made (11280).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/commit_options.h"

namespace vorlex {

class TDataDirectory;

class TRemoteDatabaseRequests {
 public:
  virtual ~TRemoteDatabaseRequests() = default;
  // Each runs one request under the session's request lock, with the
  // database's RemoteHandle as its first item, and raises the server's error.
  // REQUEST_GETTABLENAMES: fills List with the server's table names.
  virtual void GetTableNames(TDataDirectory& Directory, std::vector<std::string>& List) = 0;
  // REQUEST_TABLEEXISTS with the name as given.
  virtual bool TableExists(TDataDirectory& Directory, const std::string& Name) = 0;
  // REQUEST_STARTTRANS; Tables is null for a transaction over every table.
  virtual void StartTransaction(TDataDirectory& Directory,
                                const std::vector<std::string>* Tables) = 0;
  // REQUEST_COMMITTRANS with the options' end and flush flags.
  virtual void CommitTransaction(TDataDirectory& Directory, const TCommitOptions& Options) = 0;
  // REQUEST_ROLLBACKTRANS.
  virtual void RollbackTransaction(TDataDirectory& Directory) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteDatabaseRequests* InstallRemoteDatabaseRequests(TRemoteDatabaseRequests* Requests);
// The installed road; raises 11280 for Directory when none is installed.
TRemoteDatabaseRequests& RemoteDatabaseRequests(const TDataDirectory& Directory);

// The context of a remote error of Directory: the server's address (the
// first context of every remote error) and the database's name.
TErrorContext RemoteErrorContext(const TDataDirectory& Directory);

}  // namespace vorlex
