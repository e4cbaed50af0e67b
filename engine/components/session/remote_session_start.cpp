#include "engine/components/session/remote_session_start.h"

#include "engine/storage/session/data_session.h"
#include "engine/storage/session/installed_requests.h"

namespace vorlex {

namespace {

constinit TInstalledRequests<TRemoteSessionStart> Installed;

}  // namespace

TRemoteSessionStart* InstallRemoteSessionStart(TRemoteSessionStart* Start) {
  return Installed.Install(Start);
}

TRemoteSessionStart& RemoteSessionStart(const TDataSession& Session) {
  return Installed.Get([&] { return TErrorContext{.ServerAddress = Session.GetRemoteLocation()}; });
}

}  // namespace vorlex
