// The wire road of a remote cursor's table-level work: installs the
// implementation of TRemoteTableRequests that runs each operation as one
// request on the cursor's connection (cursor_exchange.h). Whatever makes
// remote sessions installs it beside the cursor's wire; installing it again
// is harmless.
#pragma once

namespace vorlex {

void InstallRemoteTableWire();

}  // namespace vorlex
