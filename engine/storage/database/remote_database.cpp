/*
 * Keeps the database requests in their own process-wide slot and builds the error context for a
 * remote call that finds none installed.
 */
#include "engine/storage/database/remote_database.h"

#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/installed_requests.h"

namespace vorlex {

namespace {

// Constant initialization makes the slot usable from static initializers in other files, whatever
// order they run in.
constinit TInstalledRequests<TRemoteDatabaseRequests> Installed;

}  // namespace

TRemoteDatabaseRequests* InstallRemoteDatabaseRequests(TRemoteDatabaseRequests* Requests) {
  return Installed.Install(Requests);
}

TRemoteDatabaseRequests& RemoteDatabaseRequests(const TDataDirectory& Directory) {
  return Installed.Get([&] { return RemoteErrorContext(Directory); });
}

TErrorContext RemoteErrorContext(const TDataDirectory& Directory) {
  return {.ServerAddress = Directory.GetRemoteLocation(),
          .DatabaseName = Directory.DataDirectoryName};
}

}  // namespace vorlex
