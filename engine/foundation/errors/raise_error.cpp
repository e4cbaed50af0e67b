// Raising engine errors: the error context is filled under the engine's
// error-information lock, which stays held until the exception exists, so
// every exception is built from its own context.
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"

namespace vorlex {

// One pair of codes per thread, so a failure noted by one thread does not show up in an error
// raised by another, and reading them needs no lock.
thread_local std::int32_t TDataEngine::LastOSError = 0;
thread_local std::int32_t TDataEngine::LastSocketError = 0;

void TDataEngine::RaiseError(std::uint16_t Code, const std::string& ServerAddress,
                             const std::string& UserName, const std::string& DatabaseName,
                             const std::string& TableName, const std::string& FieldName,
                             const std::string& IndexName, const std::string& Message,
                             const std::string& ProcedureName, const std::string& EventName,
                             int Line, int Column) {
  TCriticalSectionGuard Guard(ErrorInformationLock);
  ClearErrorContexts();
  // Copies the thread's two codes into the engine's context, so they may be reset only after this
  // call.
  AssignErrorContexts(Code, LastOSError, LastSocketError, ServerAddress, UserName, DatabaseName,
                      TableName, FieldName, IndexName, Message, ProcedureName, EventName, Line,
                      Column);
  LastOSError = 0;
  LastSocketError = 0;
  // The exception is built from this engine's context while the guard holds
  // the lock; the guard releases it as the exception leaves.
  throw EVORLEXEngineError(*this, Code);
}

// Takes no lock itself and overwrites the shared context, so the caller must hold
// ErrorInformationLock, as RaiseError does.
void TDataEngine::AssignErrorContexts(std::uint16_t Code, std::int32_t OSCode,
                                      std::int32_t SocketCode, const std::string& ServerAddress,
                                      const std::string& UserName, const std::string& DatabaseName,
                                      const std::string& TableName, const std::string& FieldName,
                                      const std::string& IndexName, const std::string& Message,
                                      const std::string& ProcedureName,
                                      const std::string& EventName, int Line, int Column) {
  ErrorCode = Code;
  OSErrorCode = OSCode;
  SocketErrorCode = SocketCode;
  // The nine texts have the same type, so a mismatch between position and parameter compiles and
  // shows only as a misplaced name in a message.
  ErrorContexts[ecServerAddress] = ShortString(ServerAddress);
  ErrorContexts[ecUserName] = ShortString(UserName);
  ErrorContexts[ecDatabaseName] = ShortString(DatabaseName);
  ErrorContexts[ecTableName] = ShortString(TableName);
  ErrorContexts[ecFieldName] = ShortString(FieldName);
  ErrorContexts[ecIndexName] = ShortString(IndexName);
  ErrorContexts[ecMessage] = ShortString(Message);
  ErrorContexts[ecProcedureName] = ShortString(ProcedureName);
  ErrorContexts[ecEventName] = ShortString(EventName);
  ErrorLine = Line;
  ErrorColumn = Column;
}

// Resets the engine's shared context but not the thread's LastOSError and LastSocketError, which
// RaiseError still needs right after this call. It relies on the caller's lock too.
void TDataEngine::ClearErrorContexts() {
  ErrorCode = 0;
  OSErrorCode = 0;
  SocketErrorCode = 0;
  for (std::string& Text : ErrorContexts) Text.clear();
  ErrorLine = 0;
  ErrorColumn = 0;
}

// Lets a caller read several context fields as one consistent set. Each call needs a matching
// UnlockErrorInformation, also on early exits, because RaiseError in other threads waits for the
// same lock.
void TDataEngine::LockErrorInformation() {
  OSEnterCriticalSection(&ErrorInformationLock);
}

void TDataEngine::UnlockErrorInformation() {
  OSLeaveCriticalSection(&ErrorInformationLock);
}

void RaiseEngineError(std::uint16_t Code, const TErrorContext& Context) {
  // Arguments are matched by position, so their order must follow the parameter list of
  // RaiseError. Control does not come back, since that method ends in a throw.
  DataEngine().RaiseError(Code, Context.ServerAddress, Context.UserName, Context.DatabaseName,
                          Context.TableName, Context.FieldName, Context.IndexName, Context.Message,
                          Context.ProcedureName, Context.EventName, Context.Line, Context.Column);
}

}  // namespace vorlex
