// The wire road of a remote cursor's table streams and text files: installs
// the implementation of TRemoteStreamRequests that runs each as one request
// on the cursor's connection (cursor_exchange.h). Whatever makes remote
// sessions installs it beside the cursor's wire; installing it again is
// harmless.
#pragma once

namespace vorlex {

void InstallRemoteStreamWire();

}  // namespace vorlex
