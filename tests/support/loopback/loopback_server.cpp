/*
 * Turns the process's one engine component into a loopback server and back, and registers users
 * and databases on it. StartLoopbackServer comes first, as the other functions act on the same
 * component and carry no state between them.
 */
#include "tests/support/loopback/loopback_server.h"

#include "engine/components/engine/server_rights.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/server/dataserver/data_server.h"

namespace vorlex::testing {

namespace {

// Every right a database grants its users.
constexpr std::uint32_t EveryDatabaseRight = 2047;

}  // namespace

void StartLoopbackServer(const std::string& Name, const std::string& Folder) {
  InstallDataServer();
  TVORLEXEngine& E = *Engine();
  // Inactive while its type, addresses and ports change; SetActive(true) comes last, once all are
  // set.
  E.SetActive(false);
  E.SetEngineType(etServer);
  E.SetServerName(Name);
  E.SetServerMainAddress("127.0.0.1");
  // Port 0 lets the system pick a free port, which ServerMainPort reports.
  E.SetServerMainPort(0);
  E.SetServerAdminAddress("127.0.0.1");
  E.SetServerAdminPort(0);
  E.SetServerConfigFileName(Folder + "/server");
  E.SetServerConfigPassword("config secret");
  E.SetActive(true);
}

void StopLoopbackServer() {
  TVORLEXEngine& E = *Engine();
  E.SetActive(false);
  E.SetEngineType(etClient);
}

void ServeDatabaseTo(const std::string& User, const std::string& Password,
                     const std::string& Database, const std::string& Folder) {
  TVORLEXEngine& E = *Engine();
  E.AddServerUser(User, Password, "", false, 10);
  E.AddServerDatabase(Database, "", Folder);
  // Names the user and database added just above, so it comes last. 2047 has its low eleven bits
  // set.
  E.AddServerDatabaseUser(Database, User, EngineRightsToDatabaseRights(EveryDatabaseRight));
}

std::int32_t ServerMainPort() {
  return Engine()->DataEngine().GetServer()->MainPort();
}

}  // namespace vorlex::testing
