/*
 * Holds the one pointer through which remote statements reach the server. It is not owned, so
 * whoever installs a road must keep it alive while statements use it. The two readers differ when
 * none is installed: one returns null, for callers that can go on without a road, and the other
 * raises.
 */
#include "engine/sql/statement/remote_statement.h"

#include <atomic>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Read by every session's thread; installed by the wire layer.
std::atomic<TRemoteStatementRequests*> InstalledRequests{nullptr};

}  // namespace

TRemoteStatementRequests* InstallRemoteStatementRequests(TRemoteStatementRequests* Requests) {
  // Swaps in one atomic step, so the returned road is exactly the one replaced.
  return InstalledRequests.exchange(Requests);
}

TRemoteStatementRequests* InstalledRemoteStatementRequests() {
  return InstalledRequests.load();
}

TRemoteStatementRequests& RemoteStatementRequests(const TQueryStatement& Statement) {
  // Loaded once, so the road tested is the road returned.
  TRemoteStatementRequests* Requests = InstalledRequests.load();
  if (Requests == nullptr) {
    const TDataSession* Session = Statement.GetDataSession();
    RaiseEngineError(
        VORLEX_REMOTECONNECT,
        {.ServerAddress = Session != nullptr ? Session->GetRemoteLocation() : std::string(),
         .DatabaseName = Statement.GetProperDataDirectoryName()});
  }
  return *Requests;
}

}  // namespace vorlex
