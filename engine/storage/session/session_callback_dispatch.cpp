// The session's callback setters and dispatchers: every dispatcher calls its
// application function only when one is set.
#include "engine/foundation/os/short_string.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Owner is an opaque value handed back as the callback's first argument. Both halves are written
// together, so a callback is never paired with the owner of the one before.
template <typename Function>
void Store(TSessionCallback<Function>& Pair, std::intptr_t Owner, Function Callback) {
  Pair.Owner = Owner;
  Pair.Callback = Callback;
}

// Changes only the owner and keeps the function; a pair without a callback is left alone.
template <typename Function>
void Retarget(TSessionCallback<Function>& Pair, std::intptr_t Owner) {
  if (Pair.Assigned()) Pair.Owner = Owner;
}

}  // namespace

void TDataSession::SetLoginCallback(std::intptr_t Owner, pLoginCallback Callback) {
  Store(LoginCallback, Owner, Callback);
}
void TDataSession::SetTimeoutCallback(std::intptr_t Owner, pTimeoutCallback Callback) {
  Store(TimeoutCallback, Owner, Callback);
}
void TDataSession::SetSendCallback(std::intptr_t Owner, pProgressCallback Callback) {
  Store(SendCallback, Owner, Callback);
}
void TDataSession::SetReceiveCallback(std::intptr_t Owner, pProgressCallback Callback) {
  Store(ReceiveCallback, Owner, Callback);
}
void TDataSession::SetTraceCallback(std::intptr_t Owner, pTraceCallback Callback) {
  Store(TraceCallback, Owner, Callback);
}
void TDataSession::SetReconnectCallback(std::intptr_t Owner, pReconnectCallback Callback) {
  Store(ReconnectCallback, Owner, Callback);
}
void TDataSession::SetGetPathCallback(std::intptr_t Owner, pGetPathCallback Callback) {
  Store(GetPathCallback, Owner, Callback);
}
void TDataSession::SetGetRightsCallback(std::intptr_t Owner, pGetRightsCallback Callback) {
  Store(GetRightsCallback, Owner, Callback);
}
void TDataSession::SetCheckRightsCallback(std::intptr_t Owner, pCheckRightsCallback Callback) {
  Store(CheckRightsCallback, Owner, Callback);
}
void TDataSession::SetPasswordCallback(std::intptr_t Owner, pPasswordCallback Callback) {
  Store(PasswordCallback, Owner, Callback);
}
void TDataSession::SetProcedureProgressCallback(std::intptr_t Owner,
                                                pProcedureProgressCallback Callback) {
  Store(ProcedureProgressCallback, Owner, Callback);
}

// There is one saved pair, not a stack: a second save before the restore would overwrite the
// application's pair.
void TDataSession::SavePasswordCallbackData() {
  SavedPasswordCallback = PasswordCallback;
}

// Clears the saved pair after use, so it must follow a save; a second restore in a row would leave
// the session without a password callback.
void TDataSession::RestorePasswordCallbackData() {
  PasswordCallback = SavedPasswordCallback;
  SavedPasswordCallback = {};
}

// False means either that no callback is set or that it declined. In the second case the changes
// it made to both texts remain.
bool TDataSession::DoLogin(std::string& UserName, std::string& Password) {
  if (!LoginCallback.Assigned()) return false;
  const bool Result =
      LoginCallback.Callback(LoginCallback.Owner, UserName, static_cast<int>(MaxShortStringLength),
                             Password, static_cast<int>(MaxShortStringLength));
  // The names go into a login block with one length byte each.
  UserName = ShortString(UserName);
  // Both texts are converted after the callback returns, so the limit does not rest on the
  // callback keeping to the lengths it was given.
  Password = ShortString(Password);
  return Result;
}

// The result tells whether a callback ran; its decision is in KeepWaiting, which keeps the
// caller's value when none is set.
bool TDataSession::DoTimeout(bool& KeepWaiting) {
  if (!TimeoutCallback.Assigned()) return false;
  TimeoutCallback.Callback(TimeoutCallback.Owner, KeepWaiting);
  return true;
}

// Nothing is reported while RequestInProgress is set, even with a callback assigned;
// DoReceiveProgress follows the same rule.
void TDataSession::DoSendProgress(std::int32_t Bytes, std::uint16_t Percent) {
  if (RequestInProgress || !SendCallback.Assigned()) return;
  SendCallback.Callback(SendCallback.Owner, Bytes, Percent);
}

void TDataSession::DoReceiveProgress(std::int32_t Bytes, std::uint16_t Percent) {
  if (RequestInProgress || !ReceiveCallback.Assigned()) return;
  ReceiveCallback.Callback(ReceiveCallback.Owner, Bytes, Percent);
}

void TDataSession::DoTrace(const TDataTraceRecord& Record) {
  if (!TraceCallback.Assigned()) return;
  try {
    // The application sees a copy, not the caller's record. Copying inside the try block means
    // that a failure to copy is swallowed as well.
    const TDataTraceRecord Copy = Record;
    TraceCallback.Callback(TraceCallback.Owner, Copy);
  } catch (...) {
    // Tracing never disturbs the request it reports.
  }
}

// Path goes in with the caller's value and keeps it when no callback is set.
void TDataSession::DoGetPath(const std::string& DatabaseName, std::string& Path, int PathMax) {
  if (!GetPathCallback.Assigned()) return;
  GetPathCallback.Callback(GetPathCallback.Owner, DatabaseName, Path, PathMax);
  // Enforces the limit on what the callback wrote: with PathMax 3, "abcdef" becomes "abc". A
  // negative PathMax means no cut, and testing it first keeps the cast from turning it into a huge
  // size.
  if (PathMax >= 0 && Path.size() > static_cast<std::size_t>(PathMax)) Path.resize(PathMax);
}

// Rights is both input and output, so the caller's value stands when no callback is set.
void TDataSession::DoGetRights(const std::string& DatabaseName, std::uint32_t& Rights) {
  if (!GetRightsCallback.Assigned()) return;
  GetRightsCallback.Callback(GetRightsCallback.Owner, DatabaseName, Rights);
}

// Unlike DoTrace, this catches nothing, so an exception leaving the callback reaches the caller.
void TDataSession::DoCheckRights(TSafeObject* Object, std::uint8_t Right) {
  if (!CheckRightsCallback.Assigned()) return;
  CheckRightsCallback.Callback(CheckRightsCallback.Owner, Object, Right);
}

// False covers both a missing callback and one that answered no.
bool TDataSession::AskForPassword() {
  if (!PasswordCallback.Assigned()) return false;
  return PasswordCallback.Callback(PasswordCallback.Owner);
}

// Abort is written only by the callback, so the caller must set it beforehand.
void TDataSession::DoProcedureProgress(const std::string& Status, std::uint16_t Percent,
                                       bool& Abort) {
  if (!ProcedureProgressCallback.Assigned()) return;
  ProcedureProgressCallback.Callback(ProcedureProgressCallback.Owner, Status, Percent, Abort);
}

// Moves assigned callbacks to a new owner without changing the functions.
void TDataSession::CheckCallbacks(std::intptr_t Owner) {
  Retarget(LoginCallback, Owner);
  Retarget(SendCallback, Owner);
  Retarget(ReceiveCallback, Owner);
  Retarget(TraceCallback, Owner);
  Retarget(ReconnectCallback, Owner);
  Retarget(GetPathCallback, Owner);
  Retarget(GetRightsCallback, Owner);
  Retarget(CheckRightsCallback, Owner);
  // While the session runs inside the engine, the application's own password
  // pair waits in the saved pair; that is the one that must follow the client.
  if (InsideEngine) {
    Retarget(SavedPasswordCallback, Owner);
  } else {
    Retarget(PasswordCallback, Owner);
  }
  Retarget(ProcedureProgressCallback, Owner);
  // Open directories are given the same owner, so their callbacks follow the session's.
  for (TDataDirectory* Directory : DataDirectories) Directory->CheckCallbacks(Owner);
}

}  // namespace vorlex
