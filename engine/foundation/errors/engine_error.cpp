#include "engine/foundation/errors/engine_error.h"

#include "engine/foundation/errors/raise.h"

namespace vorlex {

EVORLEXEngineError::EVORLEXEngineError(std::uint16_t Code)
    : EVORLEXEngineError(ProcessErrorInformation(), Code) {}

EVORLEXEngineError::EVORLEXEngineError(const TErrorInformation& Information, std::uint16_t Code)
    : ErrorCode(Code) {
  OSErrorCode = Information.OSErrorCode;
  SocketErrorCode = Information.SocketErrorCode;
  ErrorServerAddress = Information.Contexts[ecServerAddress];
  ErrorUserName = Information.Contexts[ecUserName];
  ErrorDatabaseName = Information.Contexts[ecDatabaseName];
  ErrorTableName = Information.Contexts[ecTableName];
  ErrorFieldName = Information.Contexts[ecFieldName];
  ErrorIndexName = Information.Contexts[ecIndexName];
  ErrorMessage = Information.Contexts[ecMessage];
  ErrorProcedureName = Information.Contexts[ecProcedureName];
  ErrorEventName = Information.Contexts[ecEventName];
  ErrorLine = Information.Line;
  ErrorColumn = Information.Column;
  Message = FormatErrorHeader(
      Code, FormatErrorMessage(Code, Information.Contexts, OSErrorCode, ErrorLine, ErrorColumn));
}

void VORLEXError(int Code) {
  throw EVORLEXEngineError(static_cast<std::uint16_t>(Code));
}

}  // namespace vorlex
