/*
 * Raises engine errors whether or not an engine has registered its hooks. RaiseEngineError offers
 * the code and context to the raise hook first; without a hook, or if the hook returns, it builds
 * the information from the context and the calling thread's pending codes, clears those codes and
 * throws.
 */
#include "engine/foundation/errors/raise.h"

#include <atomic>

namespace vorlex {

namespace {

thread_local std::int32_t OSErrorOfThread = 0;
thread_local std::int32_t SocketErrorOfThread = 0;

std::atomic<void (*)(std::uint16_t, const TErrorContext&)> RaiseHook{nullptr};
std::atomic<TErrorInformation (*)()> InformationHook{nullptr};

// Counts bytes: a 300-byte text keeps its first 255, which may split a multi-byte character.
std::string Cut(const std::string& Text) {
  return Text.size() > MaxErrorContextLength ? Text.substr(0, MaxErrorContextLength) : Text;
}

}  // namespace

TErrorInformation MakeErrorInformation(std::uint16_t Code, std::int32_t OSErrorCode,
                                       std::int32_t SocketErrorCode, const TErrorContext& Context) {
  TErrorInformation Information;
  Information.Code = Code;
  Information.OSErrorCode = OSErrorCode;
  Information.SocketErrorCode = SocketErrorCode;
  Information.Contexts[ecServerAddress] = Cut(Context.ServerAddress);
  Information.Contexts[ecUserName] = Cut(Context.UserName);
  Information.Contexts[ecDatabaseName] = Cut(Context.DatabaseName);
  Information.Contexts[ecTableName] = Cut(Context.TableName);
  Information.Contexts[ecFieldName] = Cut(Context.FieldName);
  Information.Contexts[ecIndexName] = Cut(Context.IndexName);
  Information.Contexts[ecMessage] = Cut(Context.Message);
  Information.Contexts[ecProcedureName] = Cut(Context.ProcedureName);
  Information.Contexts[ecEventName] = Cut(Context.EventName);
  Information.Line = Context.Line;
  Information.Column = Context.Column;
  return Information;
}

std::int32_t& PendingOSError() {
  return OSErrorOfThread;
}

std::int32_t& PendingSocketError() {
  return SocketErrorOfThread;
}

void SetEngineErrorHooks(const TEngineErrorHooks& Hooks) {
  // Two separate stores, so another thread may briefly see the new raise hook with the old
  // information hook.
  RaiseHook.store(Hooks.RaiseError);
  InformationHook.store(Hooks.ErrorInformation);
}

void RaiseEngineError(std::uint16_t Code, const TErrorContext& Context) {
  // One load serves both the test and the call, so a hook replaced in between cannot turn into a
  // null call.
  if (auto* Raise = RaiseHook.load()) Raise(Code, Context);
  const TErrorInformation Information =
      MakeErrorInformation(Code, PendingOSError(), PendingSocketError(), Context);
  // Has to follow the copy into Information, or the exception would carry 0 for both codes.
  PendingOSError() = 0;
  PendingSocketError() = 0;
  throw EVORLEXEngineError(Information, Code);
}

TErrorInformation ProcessErrorInformation() {
  // Without a hook the caller gets a default-constructed value.
  if (auto* Information = InformationHook.load()) return Information();
  return {};
}

}  // namespace vorlex
