// The engine component and the default session: made together at start,
// freed together at the end.

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/engine_triggers.h"
#include "engine/components/session/server_procedures.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/storage/session/session_hooks.h"

namespace vorlex {

namespace {

// The factory given to the engine component; the sessions it makes have no owner component.
TRegisteredSession* MakeSession() {
  return new TVORLEXSession(nullptr);
}

}  // namespace

// Null before StartEngineComponents and after the engine component is gone, so callers such as
// SessionFor must expect it.
TVORLEXSession* Session() {
  TVORLEXEngine* Component = Engine();
  return Component == nullptr ? nullptr
                              : static_cast<TVORLEXSession*>(Component->GetDefaultSession());
}

void StartEngineComponents() {
  // A repeated start changes nothing while the engine component exists.
  if (Engine() != nullptr) return;
  InstallDataSessionHooks();
  TVORLEXEngine* Component = TVORLEXEngine::Acquire();
  Component->SetSessionFactory(MakeSession);
  RegisterTriggerCallbacks(*Component);
  RegisterServerProcedureCallback(*Component);
  try {
    auto* Default = new TVORLEXSession(nullptr);
    // Handed over before it is named, so the engine component already holds the session if naming
    // fails and the release below runs.
    Component->SetDefaultSession(Default);
    Default->SetSessionName("Default");
  } catch (...) {
    TVORLEXEngine::Release(Component);
    throw;
  }
}

void StopEngineComponents() {
  TVORLEXEngine* Component = Engine();
  if (Component == nullptr) return;
  TVORLEXEngine::Release(Component);
}

}  // namespace vorlex
