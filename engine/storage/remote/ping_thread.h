// TPingThread: keeps a logged-in remote session's connection alive. The
// session's ping timer pulses it; on each pulse it sends one ping frame under
// the session's request lock, so pings never interleave with requests. A
// pulse stays set until the thread takes it (a manual-reset event). It runs
// at lower priority.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorlex {

class TPingThread {
 public:
  // Starts the thread; Ping is what each pulse runs (it must not raise).
  explicit TPingThread(std::function<void()> Ping);
  // Marks the thread terminated, wakes it and waits for it to end.
  ~TPingThread();
  TPingThread(const TPingThread&) = delete;
  TPingThread& operator=(const TPingThread&) = delete;

  // Sets the event: the thread pings once when it next waits.
  void Pulse();
  // Ping threads alive in the process.
  static int LiveCount();

 private:
  void Execute();

  std::function<void()> FPing;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FPulsed = false;
  bool FTerminated = false;
  std::thread FThread;
};

}  // namespace vorlex
