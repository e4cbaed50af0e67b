// EVORLEXEngineError: the one exception through which the engine reports a
// failure. It carries the error code, the last operating-system and socket
// error, the nine context texts and the line and column of a parse error;
// what() gives "VORLEX Engine Error # <code> <message>".
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/errors/database_error.h"
#include "engine/foundation/errors/error_messages.h"

namespace vorlex {

// The context of a raised error as an engine records it: the codes of the
// last failed system call and socket call, the nine context texts and the
// line and column of a parse error.
struct TErrorInformation {
  std::uint16_t Code = 0;
  std::int32_t OSErrorCode = 0;
  std::int32_t SocketErrorCode = 0;
  TErrorContextTexts Contexts;
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

class EVORLEXEngineError : public EDatabaseError {
 public:
  // Builds the exception from the error context of the process's engine (see
  // raise.h); TDataEngine::RaiseError fills that context first.
  explicit EVORLEXEngineError(std::uint16_t Code);
  // The same from a given error context.
  EVORLEXEngineError(const TErrorInformation& Information, std::uint16_t Code);

  // The error context this exception carries, as the constructor takes it.
  TErrorInformation Information() const;

  std::uint16_t ErrorCode = 0;
  // The engine code (11010-11047) of the last failed file call, not errno.
  std::int32_t OSErrorCode = 0;
  std::int32_t SocketErrorCode = 0;
  std::string ErrorServerAddress;
  std::string ErrorUserName;
  std::string ErrorDatabaseName;
  std::string ErrorTableName;
  std::string ErrorFieldName;
  std::string ErrorIndexName;
  std::string ErrorMessage;
  std::string ErrorProcedureName;
  std::string ErrorEventName;
  std::int32_t ErrorLine = 0;
  std::int32_t ErrorColumn = 0;
};

// Raises a new EVORLEXEngineError for Code from the engine's error context;
// only TDataEngine::RaiseError calls it.
[[noreturn]] void VORLEXError(int Code);

}  // namespace vorlex
