// The engine component's one instance, its references and its activation.

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/engine/vorlex_functions.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/os/short_string.h"
#include "platform/data/data_errors.h"
#include "platform/data/prompts.h"

namespace vorlex {

namespace {

// The unit state: the component and its live references (0, 1 or 2). Made
// and released on the thread that starts and stops the components.
TVORLEXEngine* TheEngine = nullptr;
int References = 0;

}  // namespace

TVORLEXEngine* Engine() {
  return TheEngine;
}

TVORLEXEngine* TVORLEXEngine::Acquire() {
  if (TheEngine != nullptr) {
    if (References >= 2) DatabaseError(SEngineExists);
    if (TheEngine->IsDesigning()) {
      TheEngine->SetActive(false);
      TheEngine->ResetToDefaults();
    }
    ++References;
    return TheEngine;
  }
  TheEngine = new TVORLEXEngine();
  References = 1;
  return TheEngine;
}

void TVORLEXEngine::Release(TVORLEXEngine* Engine) {
  if (Engine == nullptr || Engine != TheEngine || References == 0) return;
  if (--References > 0) return;
  // The sessions freed with the component still reach it through Engine().
  delete Engine;
  TheEngine = nullptr;
}

int TVORLEXEngine::ReferenceCount() {
  return References;
}

TVORLEXEngine::TVORLEXEngine()
    : TComponent(nullptr),
      FEngine(std::make_unique<TDataEngine>()),
      FFunctions(std::make_unique<TVORLEXFunctions>(this)) {
  FEngine->PopulateLocales();
  ResetToDefaults();
  RegisterCallbacks();
  InstallDataEngine(FEngine.get());
}

TVORLEXEngine::~TVORLEXEngine() {
  try {
    SetActive(false);
  } catch (...) {
    // Deactivating at release only closes sessions and files; a failure
    // there must not keep the engine object alive.
  }
  FreeAllSessions();
  FDefaultSession = nullptr;
  if (InstalledDataEngine() == FEngine.get()) InstallDataEngine(nullptr);
  FEngine.reset();
}

bool TVORLEXEngine::GetActive() const {
  return FEngine->IsActive();
}

void TVORLEXEngine::CheckActive() const {
  if (!GetActive()) DatabaseError(SEngineNotActive);
}

void TVORLEXEngine::CheckInactive() const {
  if (GetActive() && !IsLoading()) DatabaseError(SEngineActive);
}

void TVORLEXEngine::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Value == GetActive()) return;
  if (Value) {
    if (OnStartup) OnStartup(this);
    TDataServerSettings Server;
    Server.Name = ShortString(FServerName);
    Server.Description = ShortString(FServerDescription);
    Server.MainAddress = ShortString(FServerMainAddress);
    Server.MainPort = FServerMainPort;
    Server.MainThreadCacheSize = FServerMainThreadCacheSize;
    Server.AdminAddress = ShortString(FServerAdminAddress);
    Server.AdminPort = FServerAdminPort;
    Server.AdminThreadCacheSize = FServerAdminThreadCacheSize;
    Server.EncryptedOnly = FServerEncryptedOnly;
    Server.EncryptionPassword = ShortString(FServerEncryptionPassword);
    Server.ConfigFileName = ShortString(FServerConfigFileName);
    Server.ConfigPassword = ShortString(FServerConfigPassword);
    FEngine->Initialize(ShortString(FLockFileName), Server);
    // A server engine serves from its activation on (a client engine has no
    // listeners); one that cannot listen does not stay active.
    try {
      FEngine->StartAdminServer();
      FEngine->StartMainServer();
    } catch (...) {
      FEngine->Reset();
      throw;
    }
  } else {
    CloseAllSessions();
    FEngine->Reset();
    if (OnShutdown) OnShutdown(this);
  }
}

void TVORLEXEngine::Loaded() {
  TComponent::Loaded();
  try {
    SetActive(FStreamedActive);
  } catch (...) {
    if (!IsDesigning()) throw;
    HandleException(this, std::current_exception());
  }
}

}  // namespace vorlex
