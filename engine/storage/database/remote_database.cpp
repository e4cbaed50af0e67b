#include "engine/storage/database/remote_database.h"

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

TRemoteDatabaseRequests* InstalledRequests = nullptr;

}  // namespace

TRemoteDatabaseRequests* InstallRemoteDatabaseRequests(TRemoteDatabaseRequests* Requests) {
  TRemoteDatabaseRequests* Previous = InstalledRequests;
  InstalledRequests = Requests;
  return Previous;
}

TRemoteDatabaseRequests& RemoteDatabaseRequests(const TDataDirectory& Directory) {
  if (InstalledRequests == nullptr) {
    RaiseEngineError(VORLEX_REMOTECONNECT, {.DatabaseName = Directory.DataDirectoryName});
  }
  return *InstalledRequests;
}

}  // namespace vorlex
