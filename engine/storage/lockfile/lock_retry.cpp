/*
 * Sends every pause through one atomic function pointer, so a replacement can be swapped in while
 * other threads are pausing.
 */
#include "engine/storage/lockfile/lock_retry.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vorlex {

namespace {

void SleepPause(std::uint32_t Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

std::atomic<TLockPauseFunction> GPause{&SleepPause};

}  // namespace

void LockPause(std::uint32_t Milliseconds) {
  GPause.load()(Milliseconds);
}

TLockPauseFunction SetLockPauseFunction(TLockPauseFunction Pause) {
  // The substitution keeps GPause non-null, which LockPause relies on.
  return GPause.exchange(Pause != nullptr ? Pause : &SleepPause);
}

}  // namespace vorlex
