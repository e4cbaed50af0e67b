// Calls of the application's trigger, write-error and server-procedure code,
// with the session marked as running inside the engine for the call, and the
// setters of the 24 callback pairs.
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/engine/engine_object_hooks.h"

namespace vorlex {

namespace {

// Marks a session InsideEngine for a scope. With RestorePrevious the flag
// goes back to what it was (it stays set when it was set before); otherwise
// it is cleared at the end. Without a session module nothing is marked.
class TInsideEngineScope {
 public:
  // Copies the installed hooks once and uses that copy at both ends, so replacing the hooks during
  // the callback cannot separate the marking from the unmarking. Both flag functions must be
  // installed; with only one of them the session is left unmarked.
  TInsideEngineScope(TDataSession* Session, bool RestorePrevious)
      : FHooks(SessionHooks()), FSession(Session) {
    if (FSession == nullptr || FHooks.GetInsideEngine == nullptr ||
        FHooks.SetInsideEngine == nullptr) {
      // A null FSession is the sign that nothing was marked; the destructor tests only this, so it
      // never calls a hook that is null.
      FSession = nullptr;
      return;
    }
    // The old value has to be read before the flag is set, or the scope would save its own true.
    // Example: a trigger fires inside another trigger's callback. The outer scope saves false and
    // the inner one saves true, so the flag is still set after the inner callback and is cleared
    // only when the outer one ends. When RestorePrevious is false, the short-circuit skips the
    // read and false is kept.
    FRestoreValue = RestorePrevious && FHooks.GetInsideEngine(FSession);
    FHooks.SetInsideEngine(FSession, true);
  }
  // Runs on every way out of the scope, including an exception thrown by the callback, so the
  // session does not stay marked after a failed call.
  ~TInsideEngineScope() {
    if (FSession != nullptr) FHooks.SetInsideEngine(FSession, FRestoreValue);
  }
  // Copying is deleted because each copy would write the flag again when it is destroyed.
  TInsideEngineScope(const TInsideEngineScope&) = delete;
  TInsideEngineScope& operator=(const TInsideEngineScope&) = delete;

 private:
  TSessionHooks FHooks;
  TDataSession* FSession;
  bool FRestoreValue = false;
};

}  // namespace

// Without a registered callback this returns before the session is touched. Restoring the previous
// flag matters because a trigger can cause writes that fire further triggers on the same session.
void TDataEngine::Trigger(std::uint8_t Kind, TDataSession* Session, TDataDirectory* Database,
                          TDataCursor* Cursor, int Size, char* Buffer, char* Record) {
  if (!FCallbacks.Trigger.Assigned()) return;
  TInsideEngineScope Inside(Session, true);
  FCallbacks.Trigger.Callback(FCallbacks.Trigger.Owner, Kind, Session, Database, Cursor, Size,
                              Buffer, Record);
}

// Action is passed by reference and not given a value here: when no callback is registered, or the
// callback leaves it alone, the caller's own value stands. Callers must therefore set it to their
// default before the call.
void TDataEngine::Error(std::uint8_t Operation, TDataSession* Session, TDataDirectory* Database,
                        TDataCursor* Cursor, int Size, char* Buffer, const std::exception& E,
                        std::uint8_t& Action) {
  if (!FCallbacks.Error.Assigned()) return;
  TInsideEngineScope Inside(Session, true);
  FCallbacks.Error.Callback(FCallbacks.Error.Owner, Operation, Session, Database, Cursor, Size,
                            Buffer, E, Action);
}

// Unlike Trigger and Error, this passes false to the scope, so the session's flag is cleared
// afterwards whatever it was before. Results is not emptied here, so the empty block that the hook
// is promised must come from the caller.
void TDataEngine::ServerProcedure(TDataSession* Session, const std::string& ProcedureName,
                                  const TParameterBlock& Params, TParameterBlock& Results) {
  if (!FServerEngine || !FCallbacks.ServerProcedure.Assigned()) return;
  TInsideEngineScope Inside(Session, false);
  FCallbacks.ServerProcedure.Callback(FCallbacks.ServerProcedure.Owner, Session, ProcedureName,
                                      Params, Results);
}

// The server notifications from here on share one pattern: they do nothing unless this is a server
// engine and the host has registered the hook. They also leave sessions unmarked.
void TDataEngine::ServerStart() {
  if (FServerEngine && FCallbacks.ServerStart.Assigned())
    FCallbacks.ServerStart.Callback(FCallbacks.ServerStart.Owner);
}

void TDataEngine::ServerStop() {
  if (FServerEngine && FCallbacks.ServerStop.Assigned())
    FCallbacks.ServerStop.Callback(FCallbacks.ServerStop.Owner);
}

void TDataEngine::LogServerEvent(const TDataLogRecord& Record) {
  if (!FServerEngine || !FCallbacks.ServerLogEvent.Assigned()) return;
  // The hook is given a local copy, which lives only until the call returns; a host that wants to
  // keep the record must copy it.
  const TDataLogRecord Copy = Record;
  FCallbacks.ServerLogEvent.Callback(FCallbacks.ServerLogEvent.Owner, Copy);
}

// The count starts at 0, so an engine without the hook reports an empty log.
std::int32_t TDataEngine::GetServerLogCount() {
  std::int32_t Count = 0;
  if (FServerEngine && FCallbacks.ServerLogCount.Assigned())
    FCallbacks.ServerLogCount.Callback(FCallbacks.ServerLogCount.Owner, Count);
  return Count;
}

// The record is reset first, so a caller that reuses one variable sees default values, not the
// previous record, when no hook fills it. Number goes to the host unchecked.
void TDataEngine::GetServerLogRecord(std::int32_t Number, TDataLogRecord& Record) {
  Record = TDataLogRecord();
  if (FServerEngine && FCallbacks.ServerLogRecord.Assigned())
    FCallbacks.ServerLogRecord.Callback(FCallbacks.ServerLogRecord.Owner, Number, Record);
}

// The host's object starts as null and stays null unless the hook sets it. The engine does not
// store it here: the caller keeps the returned value and passes it to the later reconnect, login,
// logout and disconnect calls.
void* TDataEngine::ServerConnect(bool Encrypted, const std::string& Address) {
  void* UserObject = nullptr;
  if (FServerEngine && FCallbacks.ServerConnect.Assigned())
    FCallbacks.ServerConnect.Callback(FCallbacks.ServerConnect.Owner, Encrypted, Address,
                                      UserObject);
  return UserObject;
}

void TDataEngine::ServerReconnect(bool Encrypted, const std::string& Address, void* UserObject) {
  if (FServerEngine && FCallbacks.ServerReconnect.Assigned())
    FCallbacks.ServerReconnect.Callback(FCallbacks.ServerReconnect.Owner, Encrypted, Address,
                                        UserObject);
}

void TDataEngine::ServerLogin(const std::string& UserName, void* UserObject) {
  if (FServerEngine && FCallbacks.ServerLogin.Assigned())
    FCallbacks.ServerLogin.Callback(FCallbacks.ServerLogin.Owner, UserName, UserObject);
}

// UserObject is a reference here, so the hook can replace or clear the caller's value; reconnect,
// login and disconnect pass it by value and cannot.
void TDataEngine::ServerLogout(void*& UserObject) {
  if (FServerEngine && FCallbacks.ServerLogout.Assigned())
    FCallbacks.ServerLogout.Callback(FCallbacks.ServerLogout.Owner, UserObject);
}

void TDataEngine::ServerDisconnect(void* UserObject, const std::string& LastAddress) {
  if (FServerEngine && FCallbacks.ServerDisconnect.Assigned())
    FCallbacks.ServerDisconnect.Callback(FCallbacks.ServerDisconnect.Owner, UserObject,
                                         LastAddress);
}

// Completed is set to false before the hook is looked up, so an event counts as completed only
// when a hook says so.
void TDataEngine::ServerScheduledEvent(const std::string& EventName, bool& Completed) {
  Completed = false;
  if (FServerEngine && FCallbacks.ServerScheduledEvent.Assigned())
    FCallbacks.ServerScheduledEvent.Callback(FCallbacks.ServerScheduledEvent.Owner, EventName,
                                             Completed);
}

// For callbacks kept as two separate fields in a group: the name CryptoInit yields
// SetCryptoInitCallback, which stores into CryptoInitOwner and CryptoInitCallback of
// CryptoCallbacks. The names are pasted together, so an entry compiles only if the fields and the
// declared setter are spelled to match.
#define VORLEX_CALLBACK_SETTER_IN(Group, Name, Type)                          \
  void TDataEngine::Set##Name##Callback(std::intptr_t Owner, Type Callback) { \
    Group.Name##Owner = Owner;                                                \
    Group.Name##Callback = Callback;                                          \
  }
// For callbacks kept as a slot: the name Trigger yields SetTriggerCallback, which replaces owner
// and function of FCallbacks.Trigger together. Passing a null function makes Assigned() false and
// so switches the callback off.
#define VORLEX_CALLBACK_SETTER(Name, Type)                                    \
  void TDataEngine::Set##Name##Callback(std::intptr_t Owner, Type Callback) { \
    FCallbacks.Name = {Owner, Callback};                                      \
  }

VORLEX_CALLBACK_SETTER_IN(CryptoCallbacks, CryptoInit, pCryptoInitCallback)
VORLEX_CALLBACK_SETTER_IN(CryptoCallbacks, EncryptBlock, pEncryptBlockCallback)
VORLEX_CALLBACK_SETTER_IN(CryptoCallbacks, DecryptBlock, pDecryptBlockCallback)
VORLEX_CALLBACK_SETTER_IN(CryptoCallbacks, CryptoReset, pCryptoResetCallback)
VORLEX_CALLBACK_SETTER_IN(CryptoCallbacks, Compress, pCompressCallback)
VORLEX_CALLBACK_SETTER_IN(CryptoCallbacks, Decompress, pDecompressCallback)
VORLEX_CALLBACK_SETTER_IN(TextIndexCallbacks, TextIndexFilter, pTextIndexFilterCallback)
VORLEX_CALLBACK_SETTER_IN(TextIndexCallbacks, TextIndexTokenFilter, pTextIndexTokenFilterCallback)
VORLEX_CALLBACK_SETTER(CustomFunction, pFunctionCallback)
VORLEX_CALLBACK_SETTER(GetCustomFunctions, pGetFunctionsCallback)
VORLEX_CALLBACK_SETTER(Trigger, pTriggerCallback)
VORLEX_CALLBACK_SETTER(Error, pErrorCallback)
VORLEX_CALLBACK_SETTER(ServerStart, pServerNotifyCallback)
VORLEX_CALLBACK_SETTER(ServerStop, pServerNotifyCallback)
VORLEX_CALLBACK_SETTER(ServerLogEvent, pServerLogEventCallback)
VORLEX_CALLBACK_SETTER(ServerLogCount, pServerLogCountCallback)
VORLEX_CALLBACK_SETTER(ServerLogRecord, pServerLogRecordCallback)
VORLEX_CALLBACK_SETTER(ServerConnect, pServerConnectCallback)
VORLEX_CALLBACK_SETTER(ServerReconnect, pServerReconnectCallback)
VORLEX_CALLBACK_SETTER(ServerLogin, pServerLoginCallback)
VORLEX_CALLBACK_SETTER(ServerLogout, pServerLogoutCallback)
VORLEX_CALLBACK_SETTER(ServerDisconnect, pServerDisconnectCallback)
VORLEX_CALLBACK_SETTER(ServerScheduledEvent, pServerScheduledEventCallback)
VORLEX_CALLBACK_SETTER(ServerProcedure, pServerProcedureCallback)

#undef VORLEX_CALLBACK_SETTER
#undef VORLEX_CALLBACK_SETTER_IN

}  // namespace vorlex
