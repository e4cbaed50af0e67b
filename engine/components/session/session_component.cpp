// The session component's construction, activation and engine session.

#include <atomic>
#include <string>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/remote_session_start.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/data_errors.h"
#include "platform/data/prompts.h"

namespace vorlex {

namespace {

// The number that ends every engine-side session name: unique among the
// process's sessions for the process's whole life.
std::atomic<std::uint64_t> EngineSessionCounter{0};

// Owner is the component's own address, as given to SetPasswordCallback, so the registration must
// not outlive the component.
bool PasswordCallback(std::intptr_t Owner) {
  return reinterpret_cast<TVORLEXSession*>(Owner)->GetPassword();
}

}  // namespace

// Runs while the base class argument is computed, before the new session joins Owner, so a refusal
// leaves nothing to undo.
TComponent* TVORLEXSession::CheckedOwner(TComponent* Owner) {
  if (Owner != nullptr) {
    for (int N = 0; N < Owner->ComponentCount(); ++N) {
      const auto* Other = dynamic_cast<const TVORLEXSession*>(Owner->Components(N));
      if (Other != nullptr && Other->FAutoSessionName) DatabaseError(SAutoSessionExists);
    }
  }
  return Owner;
}

TVORLEXSession::TVORLEXSession(TComponent* Owner)
    : TRegisteredSession(CheckedOwner(Owner)),
      FLockRetryCount(DefaultLockRetryCount),
      FLockWaitTime(DefaultLockWaitTime),
      FProgressSteps(DefaultProgressSteps),
      FRemoteEncryptionPassword(DefaultRemoteEncryptionPassword),
      FRemoteAddress(DefaultRemoteAddress),
      FRemotePort(DefaultRemotePort),
      FRemoteTimeout(DefaultRemoteTimeout) {
  EngineComponent().AddSession(this);
}

// Deactivates first, while the databases are still listed and can be closed, and leaves the engine
// component last, since the steps before still use it.
TVORLEXSession::~TVORLEXSession() {
  try {
    SetActive(false);
  } catch (...) {
    // Ending a session only closes databases and frees the engine session.
  }
  if (FAutoSessionName) EngineComponent().PutSessionNumber(FSessionNumber);
  // Owned databases reach back into the list while they are freed.
  DestroyComponents();
  // The databases left here have other owners. If SessionDestroyed has not taken the database off
  // the list, the second look at back() does, so the loop always gets shorter.
  while (!FDatabases.empty()) {
    TVORLEXDatabase* Last = FDatabases.back();
    Last->SessionDestroyed(this);
    if (!FDatabases.empty() && FDatabases.back() == Last) FDatabases.pop_back();
  }
  EngineComponent().RemoveSession(this);
}

TVORLEXEngine& TVORLEXSession::EngineComponent() const {
  return *Engine();
}

bool TVORLEXSession::IsDefault() const {
  return EngineComponent().GetDefaultSession() == this;
}

std::string TVORLEXSession::GetEngineVersion() const {
  return VORLEXEngineVersion;
}

void TVORLEXSession::CheckActive() const {
  if (!GetActive()) DatabaseError(SSessionInactive);
}

void TVORLEXSession::CheckInactive() const {
  if (GetActive()) DatabaseError(SSessionActive);
}

// While the component is being loaded the wish is merely stored, since other properties may not
// have been read yet; Loaded carries it out.
void TVORLEXSession::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Value == GetActive()) return;
  StartSession(Value);
}

// Starts an inactive session on demand, where CheckActive would raise. During loading SetActive
// starts nothing, so the result can be null.
TDataSession* TVORLEXSession::GetHandle() {
  if (FHandle == nullptr) SetActive(true);
  return FHandle;
}

// Takes over an engine session that is already running: settings flow from it into the component,
// the reverse of StartSession, and FHandedIn makes a later deactivation let go of it instead of
// closing it.
void TVORLEXSession::SetHandle(TDataSession* Session) {
  FHandle = Session;
  FHandedIn = true;
  FSessionName = Session->SessionName;
  FPrivateDir = Session->PrivateDirectory;
  FStrictChangeDetection = Session->StrictChangeDetection;
  FForceBufferFlush = Session->ForceBufferFlush;
  FLockRetryCount = Session->LockRetryCount;
  FLockWaitTime = Session->LockWaitTime;
  FLockProtocol = Session->LockProtocol == 0 ? lpPessimistic : lpOptimistic;
  FProgressSteps = Session->ProgressSteps;
  Session->SetPasswordCallback(reinterpret_cast<std::intptr_t>(this), PasswordCallback);
}

// Stopping handles the databases first, then the engine session, then OnShutdown. Starting fires
// OnStartup before the name and settings are read, so a handler's changes still count, and then
// creates and configures the engine session.
void TVORLEXSession::StartSession(bool Value) {
  TVORLEXEngine& Owner = EngineComponent();
  if (!Value) {
    for (std::size_t N = FDatabases.size(); N > 0; --N) {
      // Closing or deleting one database can shorten the list by more than one. With five entries,
      // if the fifth takes the fourth along, N goes to 4 while the size is 3, so that step is
      // skipped.
      if (N > FDatabases.size()) continue;
      TVORLEXDatabase* Database = FDatabases[N - 1];
      if (Database->GetTemporary()) {
        delete Database;
      } else {
        Database->Close();
      }
    }
    if (FHandedIn) {
      // The engine session lives on: it must not call a component that has
      // let it go.
      const auto Self = reinterpret_cast<std::intptr_t>(this);
      if (FHandle->PasswordCallback.Owner == Self) FHandle->SetPasswordCallback(0, nullptr);
      if (FHandle->SavedPasswordCallback.Owner == Self) FHandle->SavedPasswordCallback = {};
      FHandedIn = false;
    } else if (FHandle != nullptr) {
      if (FHandle->IsRemote) {
        // Logging out never fails: the server drops the session anyway.
        try {
          RemoteSessionStart(*FHandle).Logout(*FHandle);
        } catch (...) {
        }
        UnregisterRemoteCallbacks();
      }
      Owner.DataEngine().CloseDataSession(FHandle);
    }
    FHandle = nullptr;
    if (OnShutdown) OnShutdown(this);
    return;
  }

  if (Owner.GetEngineType() == etServer && FSessionType == stRemote) {
    DatabaseError(SRemoteSessionOnServer);
  }
  Owner.SetActive(true);
  if (OnStartup) OnStartup(this);
  if (FSessionName.empty()) DatabaseError(SSessionNameMissing);
  // The default session starts before this one; the IsDefault test keeps it from starting itself
  // again.
  if (!IsDefault() && Owner.GetDefaultSession() != nullptr) {
    Owner.GetDefaultSession()->SetActive(true);
  }
  try {
    Owner.DataEngine().StartDataSession(FHandle);
    if (FHandle == nullptr) DatabaseError(SSessionInactive);
    // With the counter at 7, the name Main becomes Main_8 on the engine side, while FSessionName
    // stays Main for lookups.
    FHandle->SessionName = ShortString(FSessionName + "_" + std::to_string(++EngineSessionCounter));
    FHandle->SetPrivateDirectory(FPrivateDir);
    FHandle->SetStrictChangeDetection(FStrictChangeDetection);
    FHandle->SetForceBufferFlush(FForceBufferFlush);
    FHandle->SetLockRetries(FLockRetryCount);
    FHandle->SetLockWait(FLockWaitTime);
    FHandle->SetLockProtocol(static_cast<std::uint8_t>(FLockProtocol));
    FHandle->SetProgress(FProgressSteps);
    FHandle->SetPasswordCallback(reinterpret_cast<std::intptr_t>(this), PasswordCallback);
    FHandle->SetInsideEngine(true);
    if (FSessionType == stLocal) {
      FHandle->SetIsRemote(false);
    } else {
      StartRemote();
    }
  } catch (...) {
    // The stop path undoes what was reached, copes with a null FHandle and fires OnShutdown; then
    // the first error goes on to the caller.
    StartSession(false);
    throw;
  }
}

void TVORLEXSession::StartRemote() {
  TDataSession& Remote = *FHandle;
  Remote.SetIsEncrypted(FRemoteEncryption);
  Remote.SetEncryptPassword(FRemoteEncryptionPassword);
  Remote.RemoteCompression = FRemoteCompression;
  Remote.RemoteHost = FRemoteHost;
  Remote.RemoteAddress = FRemoteAddress;
  Remote.RemotePort = FRemotePort;
  Remote.RemoteService = FRemoteService;
  Remote.RemoteTrace = FRemoteTrace;
  Remote.RemoteUser = FRemoteUser;
  Remote.RemotePassword = FRemotePassword;
  Remote.RemoteTimeout = FRemoteTimeout;
  Remote.SetPing(FRemotePing);
  Remote.SetPingInterval(FRemotePingInterval);
  // Set before Connect, so that when connecting or logging in fails, the stop path still goes
  // through logout and unregisters the callbacks.
  Remote.SetIsRemote(true);
  TRemoteSessionStart& Start = RemoteSessionStart(Remote);
  Start.Connect(Remote);
  RegisterRemoteCallbacks();
  try {
    Start.Login(Remote);
  } catch (...) {
    // The login callback serves this one login and is taken away on failure as well as on success.
    Remote.SetLoginCallback(0, nullptr);
    throw;
  }
  Remote.SetLoginCallback(0, nullptr);
  Remote.SetSessionParams();
}

void TVORLEXSession::Loaded() {
  TRegisteredSession::Loaded();
  try {
    if (FAutoSessionName) SetSessionNames();
    if (FStreamedActive) SetActive(true);
  } catch (...) {
    // At design time the error is handed to HandleException instead of being raised; at run time
    // it reaches the caller.
    if (!IsDesigning()) throw;
    HandleException(this, std::current_exception());
  }
}

}  // namespace vorlex
