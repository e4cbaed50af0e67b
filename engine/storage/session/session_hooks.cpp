/*
 * Adapts TDataSession's creation, destruction and InsideEngine flag to plain functions, whose
 * addresses are handed to the engine together in one table.
 */
#include "engine/storage/session/session_hooks.h"

#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

TDataSession* CreateSession(TDataEngine& Engine) {
  // The caller owns the session; FreeSession's delete pairs with this new.
  return new TDataSession(&Engine);
}

void FreeSession(TDataSession* Session) {
  // A null session is a no-op.
  delete Session;
}

bool GetInsideEngine(const TDataSession* Session) {
  return Session->InsideEngine;
}

void SetInsideEngine(TDataSession* Session, bool Value) {
  Session->SetInsideEngine(Value);
}

}  // namespace

void InstallDataSessionHooks() {
  TSessionHooks Hooks;
  Hooks.CreateSession = &CreateSession;
  Hooks.FreeSession = &FreeSession;
  Hooks.GetInsideEngine = &GetInsideEngine;
  Hooks.SetInsideEngine = &SetInsideEngine;
  InstallSessionHooks(Hooks);
}

}  // namespace vorlex
