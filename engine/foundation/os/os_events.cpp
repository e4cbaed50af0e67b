#include "engine/foundation/os/os_events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vorlex {

// A pulse advances the generation; a waiter is released when the generation
// it started with has moved on. A pulse with nobody waiting changes nothing
// that a later waiter could see.
struct TOSEvent {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::uint64_t Generation = 0;
};

TOSEvent* OSAllocEvent() {
  return new TOSEvent();
}

bool OSSetEvent(TOSEvent* Event) {
  if (Event == nullptr) return false;
  {
    std::lock_guard<std::mutex> Lock(Event->Mutex);
    ++Event->Generation;
  }
  Event->Changed.notify_all();
  return true;
}

bool OSResetEvent(TOSEvent* Event) {
  return Event != nullptr;
}

std::uint32_t OSWaitForEvent(TOSEvent* Event, std::uint32_t TimeoutMs) {
  if (Event == nullptr) return OSWaitFailed;
  std::unique_lock<std::mutex> Lock(Event->Mutex);
  const std::uint64_t Start = Event->Generation;
  auto Pulsed = [&] { return Event->Generation != Start; };
  if (TimeoutMs == OSWaitInfinite) {
    Event->Changed.wait(Lock, Pulsed);
    return OSWaitSignaled;
  }
  return Event->Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), Pulsed)
             ? OSWaitSignaled
             : OSWaitTimeout;
}

void OSDeAllocEvent(TOSEvent*& Event) {
  delete Event;
  Event = nullptr;
}

}  // namespace vorlex
