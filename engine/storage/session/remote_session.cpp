/*
 * Holds the process's one installed session road and supplies the default CallProcedure for a road
 * that does not override it.
 */
#include "engine/storage/session/remote_session.h"

#include "engine/storage/database/installed_requests.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// A separate slot from the one of the same name for administration requests; installing either
// road leaves the other as it was.
constinit TInstalledRequests<TRemoteSessionRequests> Installed;

}  // namespace

TRemoteSessionRequests* InstallRemoteSessionRequests(TRemoteSessionRequests* Requests) {
  return Installed.Install(Requests);
}

// Raises before touching the results block.
void TRemoteSessionRequests::CallProcedure(TDataSession& Session, const std::string&,
                                           const TParameterBlock&, TParameterBlock&) {
  RaiseEngineError(VORLEX_REMOTECONNECT, {.ServerAddress = Session.GetRemoteLocation()});
}

TRemoteSessionRequests& RemoteSessionRequests(const TDataSession& Session) {
  return Installed.Get([&] { return TErrorContext{.ServerAddress = Session.GetRemoteLocation()}; });
}

}  // namespace vorlex
