/*
 * Holds the process-wide tables of session and server functions behind one mutex. Installing swaps
 * a whole table and hands back the old one; reading returns a copy, so callers run the hooks
 * without holding the lock.
 */
#include "engine/foundation/engine/engine_object_hooks.h"

#include <mutex>

namespace vorlex {

namespace {

std::mutex HooksMutex;
TSessionHooks InstalledSessionHooks;
TServerHooks InstalledServerHooks;

}  // namespace

// Reading the old table and storing the new one form a single locked step, so no installation by
// another thread can be lost between them.
TSessionHooks InstallSessionHooks(const TSessionHooks& Hooks) {
  std::lock_guard<std::mutex> Lock(HooksMutex);
  TSessionHooks Previous = InstalledSessionHooks;
  InstalledSessionHooks = Hooks;
  return Previous;
}

TServerHooks InstallServerHooks(const TServerHooks& Hooks) {
  std::lock_guard<std::mutex> Lock(HooksMutex);
  TServerHooks Previous = InstalledServerHooks;
  InstalledServerHooks = Hooks;
  return Previous;
}

TSessionHooks SessionHooks() {
  std::lock_guard<std::mutex> Lock(HooksMutex);
  return InstalledSessionHooks;
}

TServerHooks ServerHooks() {
  std::lock_guard<std::mutex> Lock(HooksMutex);
  return InstalledServerHooks;
}

}  // namespace vorlex
