// The wire road of remote databases: installs the implementations of
// TRemoteDatabaseRequests and TRemoteBackupRequests that speak to the
// server through each session's TRemoteConnection. InstallRemoteSessionWire
// installs them with the session's road.
#pragma once

namespace vorlex {

void InstallRemoteDatabaseWire();

}  // namespace vorlex
