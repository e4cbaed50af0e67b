// Well-known directories and the names and numbers that identify this
// computer, user, process and thread. Texts are engine text cut to 255
// characters.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// The current directory, without a trailing separator (empty on failure).
std::string OSGetCurrentDirectory();
// The current directory as the system spells it (UTF-8), whole; empty on
// failure.
std::string OSGetNativeCurrentDirectory();
// The per-user private temporary directory under $TMPDIR (default /tmp),
// created with mode 0700 when missing, ending with "/". Empty when no such
// directory can be made safe (for example when another user owns the name).
std::string OSGetTempDirectory();
// The computer's host name, cut to 15 characters.
std::string OSGetComputerName();
// The login name of the process's user.
std::string OSGetUserName();
std::uint32_t OSGetProcessID();
// The calling thread's kernel thread ID.
std::uint32_t OSGetThreadID();

}  // namespace vorlex
