// Raising engine errors: the error context is filled under the engine's
// error-information lock, which stays held until the exception exists, so
// every exception is built from its own context.
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {

// Always leaves by throwing. The order matters: the old context is cleared, the new one is filled
// with the pending system and socket codes, those codes are reset, and then the exception is
// built.
void TDataEngine::RaiseError(std::uint16_t Code, const std::string& ServerAddress,
                             const std::string& UserName, const std::string& DatabaseName,
                             const std::string& TableName, const std::string& FieldName,
                             const std::string& IndexName, const std::string& Message,
                             const std::string& ProcedureName, const std::string& EventName,
                             int Line, int Column) {
  // Held from the clearing to the throw. If it were released earlier, a second thread raising an
  // error could overwrite ErrorInformation before this exception is built from it.
  TCriticalSectionGuard Guard(ErrorInformationLock);
  ClearErrorContexts();
  AssignErrorContexts(Code, PendingOSError(), PendingSocketError(), ServerAddress, UserName,
                      DatabaseName, TableName, FieldName, IndexName, Message, ProcedureName,
                      EventName, Line, Column);
  // The codes are already in the context at this point. Left standing, they would show up in the
  // next error raised, even one that has nothing to do with the system or a socket.
  PendingOSError() = 0;
  PendingSocketError() = 0;
  // The exception is built from this engine's context while the guard holds
  // the lock; the guard releases it as the exception leaves.
  throw EVORLEXEngineError(ErrorInformation, Code);
}

// Takes no lock itself; RaiseError calls it with the lock held, and any other caller needs to hold
// it too. The whole structure is replaced, so no field survives from an earlier error.
void TDataEngine::AssignErrorContexts(std::uint16_t Code, std::int32_t OSCode,
                                      std::int32_t SocketCode, const std::string& ServerAddress,
                                      const std::string& UserName, const std::string& DatabaseName,
                                      const std::string& TableName, const std::string& FieldName,
                                      const std::string& IndexName, const std::string& Message,
                                      const std::string& ProcedureName,
                                      const std::string& EventName, int Line, int Column) {
  // Designated initializers must follow the order in which the members are declared, so a new
  // context field has to be inserted at its matching place.
  ErrorInformation = MakeErrorInformation(Code, OSCode, SocketCode,
                                          {.ServerAddress = ServerAddress,
                                           .UserName = UserName,
                                           .DatabaseName = DatabaseName,
                                           .TableName = TableName,
                                           .FieldName = FieldName,
                                           .IndexName = IndexName,
                                           .Message = Message,
                                           .ProcedureName = ProcedureName,
                                           .EventName = EventName,
                                           .Line = Line,
                                           .Column = Column});
}

// Like AssignErrorContexts, this relies on the caller holding the lock.
void TDataEngine::ClearErrorContexts() {
  ErrorInformation = {};
}

// Returns a copy made under the lock, so the caller can read it at leisure while other threads
// raise errors.
TErrorInformation TDataEngine::GetErrorInformation() const {
  TCriticalSectionGuard Guard(ErrorInformationLock);
  return ErrorInformation;
}

// For callers that need the context to stay unchanged over several steps. Each call needs a
// matching UnlockErrorInformation on every path, exceptions included, because no guard object
// releases it; until then other threads wait in RaiseError, GetErrorString and
// GetErrorInformation.
void TDataEngine::LockErrorInformation() {
  OSEnterCriticalSection(&ErrorInformationLock);
}

void TDataEngine::UnlockErrorInformation() {
  OSLeaveCriticalSection(&ErrorInformationLock);
}

}  // namespace vorlex
