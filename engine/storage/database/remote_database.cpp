#include "engine/storage/database/remote_database.h"

#include <atomic>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Read by every session's thread; installed by the wire layer.
std::atomic<TRemoteDatabaseRequests*> InstalledRequests{nullptr};

}  // namespace

TRemoteDatabaseRequests* InstallRemoteDatabaseRequests(TRemoteDatabaseRequests* Requests) {
  return InstalledRequests.exchange(Requests);
}

TRemoteDatabaseRequests& RemoteDatabaseRequests(const TDataDirectory& Directory) {
  TRemoteDatabaseRequests* Requests = InstalledRequests.load();
  if (Requests == nullptr) {
    // The server's address is the first context of every remote error.
    RaiseEngineError(
        VORLEX_REMOTECONNECT,
        {.ServerAddress =
             Directory.Session != nullptr ? Directory.Session->GetRemoteLocation() : std::string(),
         .DatabaseName = Directory.DataDirectoryName});
  }
  return *Requests;
}

}  // namespace vorlex
