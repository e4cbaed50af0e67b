#include "engine/foundation/errors/engine_error.h"

#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

EVORLEXEngineError::EVORLEXEngineError(std::uint16_t Code)
    : EVORLEXEngineError(DataEngine(), Code) {}

EVORLEXEngineError::EVORLEXEngineError(const TDataEngine& Engine, std::uint16_t Code)
    : ErrorCode(Code) {
  // The context is copied under the engine's error-information lock, so that
  // a raise on another thread cannot change it half-way; RaiseError already
  // holds the lock, which is re-entrant.
  TCriticalSectionGuard Guard(Engine.ErrorInformationLock);
  OSErrorCode = Engine.OSErrorCode;
  SocketErrorCode = Engine.SocketErrorCode;
  ErrorServerAddress = Engine.ErrorContexts[ecServerAddress];
  ErrorUserName = Engine.ErrorContexts[ecUserName];
  ErrorDatabaseName = Engine.ErrorContexts[ecDatabaseName];
  ErrorTableName = Engine.ErrorContexts[ecTableName];
  ErrorFieldName = Engine.ErrorContexts[ecFieldName];
  ErrorIndexName = Engine.ErrorContexts[ecIndexName];
  ErrorMessage = Engine.ErrorContexts[ecMessage];
  ErrorProcedureName = Engine.ErrorContexts[ecProcedureName];
  ErrorEventName = Engine.ErrorContexts[ecEventName];
  ErrorLine = Engine.ErrorLine;
  ErrorColumn = Engine.ErrorColumn;
  Message = FormatErrorHeader(Code, Engine.GetErrorString(Code));
}

void VORLEXError(int Code) {
  throw EVORLEXEngineError(static_cast<std::uint16_t>(Code));
}

}  // namespace vorlex
