#include "engine/foundation/os/os_errors.h"

#include <cerrno>
#include <cstring>

#include "engine/foundation/errors/error_codes.h"

namespace vorlex {

std::uint32_t OSLastError() {
  return static_cast<std::uint32_t>(errno);
}

void OSSetLastError(std::uint32_t ErrorNumber) {
  errno = static_cast<int>(ErrorNumber);
}

std::uint16_t OSMapNativeError(std::uint32_t ErrorNumber) {
  switch (static_cast<int>(ErrorNumber)) {
    case ENOENT:
    case ENOTDIR:
      return VORLEX_OSENOENT;
    case EMFILE:
    case ENFILE:
      return VORLEX_OSEMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
    // A symbolic link where the engine keeps a file of its own, refused; a
    // folder where a file is to be made.
    case ELOOP:
    case EISDIR:
      return VORLEX_OSEACCES;
    case EBADF:
      return VORLEX_OSEBADF;
    case ENOMEM:
      return VORLEX_OSENOMEM;
    case ENODEV:
    case ENXIO:
      return VORLEX_OSENODEV;
    case EXDEV:
      return VORLEX_OSENOTSAM;
    default:
      return VORLEX_OSUNKNOWN;
  }
}

std::uint16_t OSLastNativeError() {
  return OSMapNativeError(OSLastError());
}

namespace {

thread_local std::uint32_t LastSocketErrorNumber = 0;
thread_local std::string LastSocketErrorText;

}  // namespace

std::uint32_t OSLastSocketError() {
  return LastSocketErrorNumber;
}

void OSSetLastSocketError(std::uint32_t ErrorNumber, const std::string& Text) {
  LastSocketErrorNumber = ErrorNumber;
  LastSocketErrorText = Text;
}

std::string OSLastSocketErrorText() {
  if (!LastSocketErrorText.empty()) return LastSocketErrorText;
  if (LastSocketErrorNumber == OSSocketNameLookupFailed) return "Name lookup failed";
  return OSErrorText(LastSocketErrorNumber);
}

std::string OSErrorText(std::uint32_t ErrorNumber) {
  char Buffer[256] = {};
  // The GNU form answers its text, which need not be the buffer.
  return ::strerror_r(static_cast<int>(ErrorNumber), Buffer, sizeof Buffer);
}

}  // namespace vorlex
