#include "engine/storage/session/remote_session.h"

#include <atomic>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

std::atomic<TRemoteSessionRequests*> InstalledRequests{nullptr};

}  // namespace

TRemoteSessionRequests* InstallRemoteSessionRequests(TRemoteSessionRequests* Requests) {
  return InstalledRequests.exchange(Requests);
}

TRemoteSessionRequests& RemoteSessionRequests(const TDataSession& Session) {
  TRemoteSessionRequests* Requests = InstalledRequests.load();
  if (Requests == nullptr) {
    RaiseEngineError(VORLEX_REMOTECONNECT, {.ServerAddress = Session.GetRemoteLocation()});
  }
  return *Requests;
}

}  // namespace vorlex
