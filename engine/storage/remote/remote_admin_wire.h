// The wire road of remote administration: installs the implementation of
// TRemoteAdminRequests that sends each operation through the session's
// TRemoteConnection, typing its items by one table of request codes.
// InstallRemoteSessionWire installs it too; installing it again is harmless.
#pragma once

namespace vorlex {

void InstallRemoteAdminWire();

}  // namespace vorlex
