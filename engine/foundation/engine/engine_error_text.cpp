// The engine's error texts and names: formatted messages, constant and
// request names, table format versions, and the reading of errors from
// exceptions and from the operating system.
#include <cstring>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

// Copies the formatted message and a terminating null into the caller's buffer. No size is passed,
// so Text must have room for the whole message plus one byte.
void TDataEngine::GetErrorString(std::uint16_t Code, char* Text) const {
  const std::string Formatted = GetErrorString(Code);
  std::memcpy(Text, Formatted.data(), Formatted.size());
  Text[Formatted.size()] = '\0';
}

// Formats from the context of the most recently assigned error, holding the lock so that another
// thread cannot replace the context halfway through.
std::string TDataEngine::GetErrorString(std::uint16_t Code) const {
  TCriticalSectionGuard Guard(ErrorInformationLock);
  return FormatErrorMessage(Code, ErrorInformation.Contexts, ErrorInformation.OSErrorCode,
                            ErrorInformation.Line, ErrorInformation.Column);
}

// Stores the system's last error as pending as well as returning it; the next RaiseError puts it
// into its context and resets it to 0.
std::int32_t TDataEngine::OSError() {
  PendingOSError() = OSLastNativeError();
  return PendingOSError();
}

// Exceptions that are not engine errors, such as std::bad_alloc, all map to VORLEX_OSUNKNOWN.
std::uint16_t TDataEngine::ConvertExceptionToCode(const std::exception& E) {
  if (const auto* EngineError = dynamic_cast<const EVORLEXEngineError*>(&E)) {
    return EngineError->ErrorCode;
  }
  return VORLEX_OSUNKNOWN;
}

std::string TDataEngine::TranslateErrorConstant(std::uint16_t Code) {
  return ErrorConstantName(Code);
}

std::string TDataEngine::TranslateRequestConstant(std::uint16_t Code) {
  return RequestConstantName(Code);
}

// The limit 6 is the last index of the table in VersionToStr; a new version needs both changed
// together.
bool TDataEngine::ValidVersion(std::uint8_t Version) {
  return Version <= 6;
}

// Version is an index into the table: 3 gives "1.08", 6 gives "4.00", and 7 fails ValidVersion and
// gives an empty string without reading the table.
std::string TDataEngine::VersionToStr(std::uint8_t Version) {
  static constexpr const char* Versions[] = {"1.00", "1.02", "1.04", "1.08",
                                             "2.00", "3.00", "4.00"};
  return ValidVersion(Version) ? Versions[Version] : "";
}

}  // namespace vorlex
