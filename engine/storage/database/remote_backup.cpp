#include "engine/storage/database/remote_backup.h"

#include <atomic>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Read by every session's thread; installed by the wire layer.
std::atomic<TRemoteBackupRequests*> InstalledRequests{nullptr};

}  // namespace

TRemoteBackupRequests* InstallRemoteBackupRequests(TRemoteBackupRequests* Requests) {
  return InstalledRequests.exchange(Requests);
}

TRemoteBackupRequests& RemoteBackupRequests(const TDataDirectory& Directory) {
  TRemoteBackupRequests* Requests = InstalledRequests.load();
  if (Requests == nullptr) {
    RaiseEngineError(
        VORLEX_REMOTECONNECT,
        {.ServerAddress =
             Directory.Session != nullptr ? Directory.Session->GetRemoteLocation() : std::string(),
         .DatabaseName = Directory.DataDirectoryName});
  }
  return *Requests;
}

}  // namespace vorlex
