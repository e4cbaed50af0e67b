/*
 * Runs a callback on its own thread when pulsed, until the destructor stops and joins it. Flags
 * set under one mutex carry the signals, and the callback runs with that mutex free, so Pulse does
 * not wait for it.
 */
#include "engine/storage/remote/ping_thread.h"

#include <atomic>

#include "engine/foundation/os/os_thread.h"

namespace vorlex {

namespace {

std::atomic<int> LivePingThreads{0};

}  // namespace

TPingThread::TPingThread(std::function<void()> Ping) : FPing(std::move(Ping)) {
  ++LivePingThreads;
  FThread = std::thread([this] { Execute(); });
}

TPingThread::~TPingThread() {
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FTerminated = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  --LivePingThreads;
}

void TPingThread::Pulse() {
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FPulsed = true;
  }
  FWake.notify_all();
}

int TPingThread::LiveCount() {
  return LivePingThreads.load();
}

void TPingThread::Execute() {
  // Pings are background work; a priority the system refuses is no matter.
  OSSetThreadPriority(TOSThreadPriority::Lower);
  for (;;) {
    {
      std::unique_lock<std::mutex> Lock(FMutex);
      FWake.wait(Lock, [this] { return FPulsed || FTerminated; });
      // Pulses that came before this point merge into one; termination wins over a pending pulse.
      FPulsed = false;
      if (FTerminated) return;
    }
    FPing();
  }
}

}  // namespace vorlex
