// The wire road of a remote cursor's filters: installs the implementation
// of TRemoteFilterRequests that runs each filter operation as one request on
// the cursor's connection (cursor_exchange.h). Whatever makes remote
// sessions installs it beside the cursor's wire; installing it again is
// harmless.
#pragma once

namespace vorlex {

void InstallRemoteFilterWire();

}  // namespace vorlex
