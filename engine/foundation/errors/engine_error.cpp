/*
 * Turns an error context into a thrown exception and back into a context. VORLEXError throws with
 * a code alone, the one-argument constructor adds the context from ProcessErrorInformation(), and
 * the two-argument one copies that context and builds the message. The context must therefore be
 * filled before the throw.
 */
#include "engine/foundation/errors/engine_error.h"

#include "engine/foundation/errors/raise.h"

namespace vorlex {

EVORLEXEngineError::EVORLEXEngineError(std::uint16_t Code)
    : EVORLEXEngineError(ProcessErrorInformation(), Code) {}

// Code decides the error; Information.Code is not read here. A field added to TErrorInformation
// needs a line here and one in Information(), or it is lost on the way through the exception.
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
  // Formatted once, so changing a field later leaves what() as it was.
  Message = FormatErrorHeader(
      Code, FormatErrorMessage(Code, Information.Contexts, OSErrorCode, ErrorLine, ErrorColumn));
}

TErrorInformation EVORLEXEngineError::Information() const {
  TErrorInformation Result;
  Result.Code = ErrorCode;
  Result.OSErrorCode = OSErrorCode;
  Result.SocketErrorCode = SocketErrorCode;
  Result.Contexts[ecServerAddress] = ErrorServerAddress;
  Result.Contexts[ecUserName] = ErrorUserName;
  Result.Contexts[ecDatabaseName] = ErrorDatabaseName;
  Result.Contexts[ecTableName] = ErrorTableName;
  Result.Contexts[ecFieldName] = ErrorFieldName;
  Result.Contexts[ecIndexName] = ErrorIndexName;
  Result.Contexts[ecMessage] = ErrorMessage;
  Result.Contexts[ecProcedureName] = ErrorProcedureName;
  Result.Contexts[ecEventName] = ErrorEventName;
  Result.Line = ErrorLine;
  Result.Column = ErrorColumn;
  return Result;
}

void VORLEXError(int Code) {
  // The cast keeps the low 16 bits: 65546 would become 10.
  throw EVORLEXEngineError(static_cast<std::uint16_t>(Code));
}

}  // namespace vorlex
