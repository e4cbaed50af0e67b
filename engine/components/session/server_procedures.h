// Server procedures as the session components see them: the engine
// component's server-procedure callback, which runs OnServerProcedure with
// the calling session's component and its RemoteParams.
#pragma once

namespace vorlex {

class TVORLEXEngine;

// Registers the callback on Component's engine object (once, when the
// component is made).
void RegisterServerProcedureCallback(TVORLEXEngine& Component);

}  // namespace vorlex
