// A timer that calls its handler on a thread of its own, independent of any
// message loop: it drives the remote session's ping and the server's periodic
// work. The timer and its thread share their state, so no tick reaches a
// timer that has been stopped or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vorlex {

class TThreadTimer;
class TTimerThread;
struct TTimerShared;

// The timer's handler; it receives the timer as its sender.
using TTimerEvent = std::function<void(TThreadTimer* Sender)>;

class TThreadTimer {
 public:
  TThreadTimer();
  // Stops the thread. A handler call running on another thread is waited
  // for, because it holds this timer as its sender; a handler that destroys
  // its own timer is not waited for.
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  std::uint32_t Interval() const;
  bool Enabled() const;
  // Whether a timer thread currently serves this timer.
  bool Running() const;

  // Each setter replaces the thread when it changes the timer (an equal
  // Enabled or Interval does nothing; SetOnTimer always restarts), so the
  // new thread waits a full Interval before its first tick. Safe to call
  // from any thread, including from the handler itself.
  void SetEnabled(bool Value);
  void SetInterval(std::uint32_t Value);
  void SetOnTimer(TTimerEvent Handler);

  // Stops the current thread, if any, and starts a new one when the timer
  // should run (Interval not 0, enabled, a handler set).
  void UpdateTimer();
  // Calls the handler on the calling thread when one is set.
  void FireTimer();

 private:
  std::shared_ptr<TTimerShared> Shared;
};

}  // namespace vorlex
