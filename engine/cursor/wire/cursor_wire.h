// The wire road of remote cursors: installs the implementation of
// TRemoteCursorRequests that runs each cursor operation as one request on
// its session's connection (cursor_exchange.h). Whatever makes remote
// sessions installs it once beside the session's wire; installing it again
// is harmless.
#pragma once

namespace vorlex {

void InstallRemoteCursorWire();

}  // namespace vorlex
