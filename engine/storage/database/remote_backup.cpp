/*
 * Keeps the backup requests in one process-wide slot, which starts out empty and owns nothing.
 */
#include "engine/storage/database/remote_backup.h"

#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/installed_requests.h"
#include "engine/storage/database/remote_database.h"

namespace vorlex {

namespace {

constinit TInstalledRequests<TRemoteBackupRequests> Installed;

}  // namespace

TRemoteBackupRequests* InstallRemoteBackupRequests(TRemoteBackupRequests* Requests) {
  return Installed.Install(Requests);
}

TRemoteBackupRequests& RemoteBackupRequests(const TDataDirectory& Directory) {
  // The lambda runs only when the slot is empty, so a normal call builds no error context.
  return Installed.Get([&] { return RemoteErrorContext(Directory); });
}

}  // namespace vorlex
