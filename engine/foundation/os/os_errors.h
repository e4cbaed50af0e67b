// The reason of the last failed operating-system call, per thread: the raw
// system number and its mapping to the engine's error codes (11010-11047).
// Operating-system functions never raise; their callers read the reason here
// at once, before another system call can overwrite it.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// The calling thread's last system error number (errno).
std::uint32_t OSLastError();
// Sets the calling thread's last system error number; the OS layer uses it to
// report a failure that it detects itself (for example a sharing conflict).
void OSSetLastError(std::uint32_t ErrorNumber);
// The engine error code for the calling thread's last system error.
std::uint16_t OSLastNativeError();
// The engine error code for a system error number:
//   ENOENT, ENOTDIR                                  -> 11010 VORLEX_OSENOENT
//   EMFILE, ENFILE                                   -> 11012 VORLEX_OSEMFILE
//   EACCES, EPERM, EROFS, EEXIST, EAGAIN/EWOULDBLOCK,
//   EBUSY, ETXTBSY (denied or a sharing violation)   -> 11013 VORLEX_OSEACCES
//   EBADF                                            -> 11014 VORLEX_OSEBADF
//   ENOMEM                                           -> 11016 VORLEX_OSENOMEM
//   ENODEV, ENXIO                                    -> 11023 VORLEX_OSENODEV
//   EXDEV                                            -> 11025 VORLEX_OSENOTSAM
//   any other                                        -> 11047 VORLEX_OSUNKNOWN
std::uint16_t OSMapNativeError(std::uint32_t ErrorNumber);
// The calling thread's last socket error number: set by the failing socket
// call (sockets/os_sockets.h), kept apart from errno so that the calls made
// while giving up a connection cannot overwrite it. A system error number,
// or OSSocketNameLookupFailed.
std::uint32_t OSLastSocketError();
// Sets the last socket error; Text, when given, is what
// OSLastSocketErrorText answers for it instead of the system's text.
void OSSetLastSocketError(std::uint32_t ErrorNumber, const std::string& Text = {});
// The last socket error of a connect whose host name the resolver could not
// turn into an address (unknown, or no resolver to ask). Above every system
// error number, so that it is never taken for one such as "host unreachable".
inline constexpr std::uint32_t OSSocketNameLookupFailed = 0x10000;
// What the calling thread's last socket error says: the resolver's own text
// for a failed name lookup, the system's text for a system error number.
std::string OSLastSocketErrorText();
// The system's text for a system error number ("Permission denied").
std::string OSErrorText(std::uint32_t ErrorNumber);

}  // namespace vorlex
