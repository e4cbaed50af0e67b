// Installs the session module's functions in the engine object, so that
// TDataEngine::StartDataSession creates TDataSession objects, CloseDataSession
// frees them, and the engine's trigger, error and procedure dispatchers can
// mark a session as running application code. A program calls it once as
// it starts its engine (the engine components' start and the server host
// do); calling it again is harmless.
#pragma once

namespace vorlex {

void InstallDataSessionHooks();

}  // namespace vorlex
