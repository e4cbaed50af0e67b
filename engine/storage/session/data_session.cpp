/*
 * Keeps a session's settings and connection state, and passes remote work to the object that
 * RemoteSessionRequests returns. The setters that feed the session parameters store the value
 * first and then call SettingChanged, which sends the whole set again once the session is logged
 * in. Settings that shape the connection can change only while Connected is false. Destruction
 * follows a fixed order, because the link, the timer, the databases and the passwords depend on
 * one another.
 */
#include "engine/storage/session/data_session.h"

#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/objects/thread_timer.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/session/remote_session.h"

namespace vorlex {

// AEngine is kept as a plain pointer and not owned; it may be null, which GetIsServer and
// ServerProcedure test for.
TDataSession::TDataSession(TDataEngine* AEngine)
    : Engine(AEngine),
      PrivateDirectory(OSGetTempDirectory()),
      PingTimer(std::make_unique<TThreadTimer>()) {}

TDataSession::~TDataSession() {
  ComponentSession.reset();
  // A session that never connected skips this, so destroying it needs no remote road.
  if (IsRemote && Connected) {
    // A destructor must not raise.
    try {
      RemoteSessionRequests(*this).Disconnect(*this);
    } catch (...) {
    }
  }
  // The link stops its ping thread and timer handler before the timer goes.
  RemoteLink.reset();
  PingTimer.reset();
  // Databases go before the passwords: their tables may still use a
  // password's cipher context while they close.
  FreeDataDirectories();
  // FreeAllPasswords frees only recycled objects, so the active ones must be moved to that list
  // first.
  RecycleActivePasswords();
  FreeAllPasswords();
  // A size above 0 is what marks the cipher as allocated; at 0 there is nothing to free.
  if (SessionCipherSize > 0) DeAllocMem(SessionCipher);
  SessionCipher = nullptr;
  SessionCipherSize = 0;
}

// --- Settings --------------------------------------------------------------

void TDataSession::SettingChanged() {
  // Before login the new value is only stored, with no request made.
  if (IsRemote && LoggedIn) SetSessionParams();
}

void TDataSession::SetSessionParams() {
  RemoteSessionRequests(*this).SetSessionParams(*this);
}

void TDataSession::Connect() {
  RemoteSessionRequests(*this).Connect(*this);
}

void TDataSession::Login() {
  RemoteSessionRequests(*this).Login(*this);
}

void TDataSession::Logout() {
  // A local or logged-out session returns here without touching the remote road, so calling this
  // twice is harmless once LoggedIn is false.
  if (!IsRemote || !LoggedIn) return;
  try {
    RemoteSessionRequests(*this).Logout(*this);
  } catch (...) {
    // Logging out never raises.
  }
}

void TDataSession::Disconnect() {
  if (IsRemote) RemoteSessionRequests(*this).Disconnect(*this);
}

void TDataSession::RemoveAllRemoteMemoryTables() {
  RemoteSessionRequests(*this).RemoveAllRemoteMemoryTables(*this);
}

void TDataSession::SetProgress(std::uint16_t Value) {
  // The early return saves a round trip to the server. If sending the parameters raises, the new
  // value is already stored and stays.
  if (ProgressSteps == Value) return;
  ProgressSteps = Value;
  SettingChanged();
}

void TDataSession::SetForceBufferFlush(bool Value) {
  if (ForceBufferFlush == Value) return;
  ForceBufferFlush = Value;
  SettingChanged();
}

void TDataSession::SetStrictChangeDetection(bool Value) {
  if (StrictChangeDetection == Value) return;
  StrictChangeDetection = Value;
  SettingChanged();
}

void TDataSession::SetLockRetries(std::uint8_t Value) {
  if (LockRetryCount == Value) return;
  LockRetryCount = Value;
  SettingChanged();
}

void TDataSession::SetLockWait(std::uint16_t Value) {
  if (LockWaitTime == Value) return;
  LockWaitTime = Value;
  SettingChanged();
}

void TDataSession::SetLockProtocol(std::uint8_t Value) {
  if (LockProtocol == Value) return;
  LockProtocol = Value;
  SettingChanged();
}

void TDataSession::SetIsRemote(bool Value) {
  if (IsRemote != Value && !Connected) IsRemote = Value;
}

void TDataSession::SetIsEncrypted(bool Value) {
  if (RemoteEncryption != Value && !Connected) RemoteEncryption = Value;
}

void TDataSession::SetEncryptPassword(const std::string& Value) {
  // Shortened before the comparison, so the test is between two texts in stored form.
  const std::string Text = ShortString(Value);
  if (RemoteEncryptionPassword != Text && !Connected) RemoteEncryptionPassword = Text;
}

void TDataSession::SetPing(bool Value) {
  if (RemotePing == Value) return;
  // Stored even while logged out, so the choice is there when login comes.
  RemotePing = Value;
  // Pinging runs only while logged in; logging in starts it.
  if (!IsRemote || !LoggedIn) return;
  TRemoteSessionRequests& Remote = RemoteSessionRequests(*this);
  if (Value) {
    Remote.StartPinging(*this);
  } else {
    Remote.StopPinging(*this);
  }
}

void TDataSession::SetPingInterval(std::uint16_t Value) {
  if (RemotePingInterval == Value) return;
  RemotePingInterval = Value;
  if (!IsRemote || !LoggedIn) return;
  TRemoteSessionRequests& Remote = RemoteSessionRequests(*this);
  Remote.StopPinging(*this);
  Remote.StartPinging(*this);
}

int TDataSession::GetProgressPercent() const {
  // Whole-number division: the default of 20 steps gives 5, 30 gives 3, and more than 100 steps
  // gives 0. The test for 0 avoids a division by zero.
  return ProgressSteps == 0 ? 100 : 100 / ProgressSteps;
}

// --- Private directory -----------------------------------------------------

void TDataSession::SetPrivateDirectory(const std::string& Value) {
  if (Value.empty()) {
    PrivateDirectory.clear();
    return;
  }
  const std::string Directory = ShortString(AddBS(Value));
  if (Directory != PrivateDirectory) PrivateDirectory = Directory;
}

std::string TDataSession::GetPrivateDirectory() const {
  // The fallback is worked out on each call and never stored, so it follows later changes of the
  // current directory.
  if (!PrivateDirectory.empty()) return PrivateDirectory;
  return ShortString(AddBS(OSGetCurrentDirectory()));
}

// --- Inside the engine -----------------------------------------------------

void TDataSession::SetInsideEngine(bool Value) {
  // Calls are not counted: after two calls with true, a single false restores the callback.
  // Without this test the second true would save the pair again, over the one saved first.
  if (InsideEngine == Value) return;
  InsideEngine = Value;
  if (Value) {
    SavePasswordCallbackData();
  } else {
    RestorePasswordCallbackData();
  }
}

bool TDataSession::GetIsServer() const {
  // Turns false while InsideEngine is set, so application code run from a server procedure sees an
  // ordinary session even though ServesClient stays true.
  return ServesClient && Engine != nullptr && Engine->IsServerEngine() && !InsideEngine;
}

// --- Server procedures ------------------------------------------------------

void TDataSession::ServerProcedure(const std::string& ProcedureName, const TParameterBlock& Params,
                                   TParameterBlock& Results) {
  // Cleared before the engine test, so a session without an engine returns an empty block and not
  // old values. Params must be a different object, or its contents would be lost here.
  Results.Clear();
  if (Engine == nullptr) return;
  Engine->ServerProcedure(this, ProcedureName, Params, Results);
}

void TDataSession::CallRemoteProcedure(const std::string& ProcedureName,
                                       const TParameterBlock& Params, TParameterBlock& Results) {
  Results.Clear();
  if (!IsRemote) return;
  // The reply is unpacked only after a server error would have been raised, so a refused procedure
  // leaves Results empty.
  RemoteSessionRequests(*this).CallProcedure(*this, ProcedureName, Params, Results);
}

// --- Remote road -----------------------------------------------------------

std::string TDataSession::GetRemoteLocation() const {
  if (!IsRemote) return {};
  return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

// Each call needs its own EndRemoteRequest on the same thread, also when an exception passes
// between them. A lock left held would block other threads' requests and their Disconnect, which
// takes RequestLock too.
void TDataSession::StartRemoteRequest() {
  OSEnterCriticalSection(&RequestLock);
}

void TDataSession::EndRemoteRequest() {
  OSLeaveCriticalSection(&RequestLock);
}

}  // namespace vorlex
