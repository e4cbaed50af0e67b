// The server's scheduled events at work: CheckForScheduledEvents (run by the
// server's event timer once a minute) looks at every event in name order
// and launches each due one on a TScheduledEventThread of its own (at lower
// priority), so that a long run holds up neither the check nor other events. A run marks its
// event in progress, asks the host through the hook to carry it out, and
// only when the host says it completed records the run as the event's last
// run; every run is logged ("Scheduled event <name> started", "completed",
// "did not complete" or "error [<message>]").
//
// Now is the local time of the process's clock (os_clock.h), which tests
// may fix. Every run is joined before the scheduler is freed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/os/os_thread.h"
#include "engine/server/log/log_kinds.h"

namespace vorlex {

class TConfiguration;
class TServerLog;
class TScheduledEvents;

// Carries out the event Name and sets Completed when its work is done.
using TScheduledEventHook = std::function<void(const std::string& Name, bool& Completed)>;

// One run of one event on a thread of its own.
class TScheduledEventThread {
 public:
  TScheduledEventThread(TScheduledEvents& Events, std::string Name);
  ~TScheduledEventThread();
  TScheduledEventThread(const TScheduledEventThread&) = delete;
  TScheduledEventThread& operator=(const TScheduledEventThread&) = delete;

  bool Start();
  void Join() { FThread.Join(); }
  bool Finished() const { return FFinished; }

 private:
  void Execute();

  TScheduledEvents& FEvents;
  std::string FName;
  std::atomic<bool> FFinished{false};
  TOSThread FThread;
};

class TScheduledEvents {
 public:
  TScheduledEvents(TConfiguration& Configuration, TServerLog& Log, TScheduledEventHook Hook);
  // Joins every run.
  ~TScheduledEvents();
  TScheduledEvents(const TScheduledEvents&) = delete;
  TScheduledEvents& operator=(const TScheduledEvents&) = delete;

  void CheckForScheduledEvents();
  // Marks the event in progress and starts its run; nothing when the event
  // no longer exists.
  void LaunchScheduledEvent(const std::string& Name);
  // Waits for every run launched so far.
  void WaitForRuns();

 private:
  friend class TScheduledEventThread;
  // Steps of one run after the event was marked in progress.
  void Run(const std::string& Name);
  void LogRun(TLogCategory Category, const std::string& Name, const std::string& What);
  // Joins and frees the runs that ended.
  void Reap();

  TConfiguration& FConfiguration;
  TServerLog& FLog;
  TScheduledEventHook FHook;
  std::mutex FThreadsLock;
  std::vector<std::unique_ptr<TScheduledEventThread>> FThreads;
};

}  // namespace vorlex
