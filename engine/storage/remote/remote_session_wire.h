// The wire road of remote sessions: installs the implementation of
// TRemoteSessionRequests that speaks to a database server over TCP through
// each session's TRemoteConnection, and the databases' road with it. Whatever makes remote sessions
// (the session component, a test) installs it once; installing it again is harmless.
#pragma once

namespace vorlex {

void InstallRemoteSessionWire();

}  // namespace vorlex
