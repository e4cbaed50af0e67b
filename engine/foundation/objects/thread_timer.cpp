#include "engine/foundation/objects/thread_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace vorlex {

// One timer thread. It lives as long as its thread needs it and is never
// reused: a new interval or handler means a new thread.
class TTimerThread {
 public:
  explicit TTimerThread(std::uint32_t AInterval) : Interval(AInterval) {}

  const std::uint32_t Interval;
  // Set under the shared lock by Stop; tested after every wait, so a stop
  // that comes while the thread is not waiting is never lost.
  bool Stopped = false;
};

// State shared by a timer and every thread it has started.
struct TTimerShared {
  std::mutex Lock;
  // Wakes waiting threads on a stop and the destructor when a handler ends.
  std::condition_variable Changed;
  TThreadTimer* Timer = nullptr;  // null once the timer is destroyed
  std::uint32_t Interval = 1000;
  bool Enabled = false;
  // Shared so that a tick takes the handler without copying user code under
  // the lock; null when no handler is set.
  std::shared_ptr<const TTimerEvent> OnTimer;
  std::shared_ptr<TTimerThread> Thread;
  int HandlersRunning = 0;
};

namespace {

// The timer whose handler the current thread is running, if any.
thread_local const TTimerShared* CurrentTimer = nullptr;

void RunTimerThread(std::shared_ptr<TTimerShared> Shared, std::shared_ptr<TTimerThread> Self) {
  std::unique_lock<std::mutex> Guard(Shared->Lock);
  for (;;) {
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Self->Interval);
    if (Shared->Changed.wait_until(Guard, Deadline, [&] { return Self->Stopped; })) return;
    // Not stopped, so the timer is alive: its destructor stops this thread
    // under the same lock before it lets go of the timer.
    std::shared_ptr<const TTimerEvent> Handler = Shared->OnTimer;
    TThreadTimer* Timer = Shared->Timer;
    ++Shared->HandlersRunning;
    Guard.unlock();
    bool Failed = false;
    CurrentTimer = Shared.get();
    try {
      if (Handler) (*Handler)(Timer);
    } catch (...) {
      // An exception that escapes the handler ends the thread, as it would
      // end any thread; it must not take the process down.
      Failed = true;
    }
    CurrentTimer = nullptr;
    Handler = nullptr;  // release what the handler holds outside the lock
    Guard.lock();
    --Shared->HandlersRunning;
    Shared->Changed.notify_all();
    if (Failed) {
      if (Shared->Thread == Self) Shared->Thread.reset();
      return;
    }
  }
}

// Caller holds Shared.Lock.
void StopThread(TTimerShared& Shared) {
  if (!Shared.Thread) return;
  Shared.Thread->Stopped = true;
  Shared.Thread.reset();
  Shared.Changed.notify_all();
}

// Caller holds Shared->Lock.
void UpdateTimerLocked(const std::shared_ptr<TTimerShared>& Shared) {
  StopThread(*Shared);
  if (Shared->Interval != 0 && Shared->Enabled && Shared->OnTimer && Shared->Timer != nullptr) {
    auto Thread = std::make_shared<TTimerThread>(Shared->Interval);
    std::thread(RunTimerThread, Shared, Thread).detach();
    Shared->Thread = std::move(Thread);
  }
}

}  // namespace

TThreadTimer::TThreadTimer() : Shared(std::make_shared<TTimerShared>()) {
  Shared->Timer = this;
}

TThreadTimer::~TThreadTimer() {
  std::shared_ptr<const TTimerEvent> Handler;
  {
    std::unique_lock<std::mutex> Guard(Shared->Lock);
    Shared->Enabled = false;
    StopThread(*Shared);
    Shared->Timer = nullptr;
    const int Own = CurrentTimer == Shared.get() ? 1 : 0;
    Shared->Changed.wait(Guard, [&] { return Shared->HandlersRunning <= Own; });
    Handler = std::move(Shared->OnTimer);
  }
}

std::uint32_t TThreadTimer::Interval() const {
  std::lock_guard<std::mutex> Guard(Shared->Lock);
  return Shared->Interval;
}

bool TThreadTimer::Enabled() const {
  std::lock_guard<std::mutex> Guard(Shared->Lock);
  return Shared->Enabled;
}

bool TThreadTimer::Running() const {
  std::lock_guard<std::mutex> Guard(Shared->Lock);
  return Shared->Thread != nullptr;
}

void TThreadTimer::SetEnabled(bool Value) {
  std::lock_guard<std::mutex> Guard(Shared->Lock);
  if (Value == Shared->Enabled) return;
  Shared->Enabled = Value;
  UpdateTimerLocked(Shared);
}

void TThreadTimer::SetInterval(std::uint32_t Value) {
  std::lock_guard<std::mutex> Guard(Shared->Lock);
  if (Value == Shared->Interval) return;
  Shared->Interval = Value;
  UpdateTimerLocked(Shared);
}

void TThreadTimer::SetOnTimer(TTimerEvent Handler) {
  // The old handler is destroyed outside the lock: what it captured may
  // call back into this timer.
  std::shared_ptr<const TTimerEvent> Replacement;
  if (Handler) Replacement = std::make_shared<const TTimerEvent>(std::move(Handler));
  {
    std::lock_guard<std::mutex> Guard(Shared->Lock);
    std::swap(Shared->OnTimer, Replacement);
    UpdateTimerLocked(Shared);
  }
}

void TThreadTimer::UpdateTimer() {
  std::lock_guard<std::mutex> Guard(Shared->Lock);
  UpdateTimerLocked(Shared);
}

void TThreadTimer::FireTimer() {
  std::shared_ptr<const TTimerEvent> Handler;
  {
    std::lock_guard<std::mutex> Guard(Shared->Lock);
    Handler = Shared->OnTimer;
  }
  if (Handler) (*Handler)(this);
}

}  // namespace vorlex
