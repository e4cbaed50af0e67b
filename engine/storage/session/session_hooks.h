// Installs the session module's functions in the engine object, so that
// TDataEngine::StartDataSession creates TDataSession objects, CloseDataSession
// frees them, and the engine's trigger, error and procedure dispatchers can
// mark a session as running application code. Linking the session module
// installs them already; calling this again is harmless.
#pragma once

namespace vorlex {

void InstallDataSessionHooks();

}  // namespace vorlex
