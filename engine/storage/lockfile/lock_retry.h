// The pause between two tries of a lock. Lock-file locks never wait inside
// the operating system; their callers try again after a pause. Tests replace
// the pause so that exhausting thousands of retries takes no time.
#pragma once

#include <cstdint>

namespace vorlex {

using TLockPauseFunction = void (*)(std::uint32_t Milliseconds);

// Pauses the calling thread through the installed function.
void LockPause(std::uint32_t Milliseconds);

// Installs Pause (null restores the real sleep) and returns the one before.
TLockPauseFunction SetLockPauseFunction(TLockPauseFunction Pause);

}  // namespace vorlex
