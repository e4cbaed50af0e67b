// One process-wide slot for a set of remote requests (those of sessions,
// databases or backups): the wire layer installs its implementation there,
// and every session's thread reads it. A remote call made while nothing is
// installed fails as a lost connection.
#pragma once

#include <atomic>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {

template <class TRequests>
class TInstalledRequests {
 public:
  // Installs Requests (null removes it) and returns the one installed before.
  TRequests* Install(TRequests* Requests) { return FRequests.exchange(Requests); }

  // The installed requests; raises 11280 with the context MakeContext gives
  // (the server's address first) when none are installed.
  template <class TMakeContext>
  TRequests& Get(TMakeContext&& MakeContext) const {
    TRequests* Requests = FRequests.load();
    if (Requests == nullptr) RaiseEngineError(VORLEX_REMOTECONNECT, MakeContext());
    return *Requests;
  }

 private:
  std::atomic<TRequests*> FRequests{nullptr};
};

}  // namespace vorlex
