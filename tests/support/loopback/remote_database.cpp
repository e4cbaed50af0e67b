/*
 * Starts a session on the installed engine, makes it remote, logs in and opens one database
 * through it. The destructor closes the session through whichever engine is installed then, so
 * that engine must outlive this object.
 */
#include "tests/support/loopback/remote_database.h"

#include "engine/cursor/wire/cursor_wire.h"
#include "engine/cursor/wire/stream_wire.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"

namespace vorlex::testing {

TRemoteDatabase::TRemoteDatabase(std::int32_t Port, const std::string& User,
                                 const std::string& Password, const std::string& Database) {
  InstallRemoteSessionWire();
  InstallRemoteCursorWire();
  // Cached updates fill their cache from a table stream of the cursor.
  InstallRemoteStreamWire();
  InstalledDataEngine()->StartDataSession(FSession);
  try {
    FSession->SetIsRemote(true);
    FSession->RemoteAddress = "127.0.0.1";
    FSession->RemotePort = Port;
    FSession->RemoteUser = User;
    FSession->RemotePassword = Password;
    FSession->RemoteTimeout = 10;
    // Connect and Login take no arguments, so the address, port and user are set on the session
    // beforehand.
    FSession->Connect();
    FSession->Login();
    FDirectory = FSession->OpenDataDirectory(Database, "", false, false, false);
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the session is closed here
    // before the error goes on.
    InstalledDataEngine()->CloseDataSession(FSession);
    throw;
  }
}

TRemoteDatabase::~TRemoteDatabase() {
  InstalledDataEngine()->CloseDataSession(FSession);
}

}  // namespace vorlex::testing
