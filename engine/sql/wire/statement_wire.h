// The wire road of remote SQL statements: installs the implementation of
// TRemoteStatementRequests that runs each statement operation as one
// request on its session's connection. A SELECT's result becomes a cursor
// over the server's result, opened from the prepare's reply in the
// client's "Remote_Query" database (a canned result) or in the database
// the server names (a live one). Whatever makes remote sessions installs it
// beside the cursor's wire; installing it again is harmless.
#pragma once

namespace vorlex {

void InstallRemoteStatementWire();

}  // namespace vorlex
