/*
 * Launches due events on threads of their own and follows each run to its end. A check first frees
 * ended threads, then tests the events; a launch marks its event in progress, starts the thread
 * and keeps it in FThreads under FThreadsLock. The thread calls back into Run for the hook and the
 * logging, then clears the mark and reports itself finished, so that a later check can free it.
 */
#include "engine/server/events/scheduled_events.h"

#include <algorithm>
#include <iterator>

#include "engine/foundation/os/os_clock.h"
#include "engine/server/config/configuration.h"
#include "engine/server/events/event_rules.h"
#include "engine/server/log/server_log.h"

namespace vorlex {

// --- One run -----------------------------------------------------------------------

TScheduledEventThread::TScheduledEventThread(TScheduledEvents& Events, std::string Name)
    : FEvents(Events), FName(std::move(Name)) {}

// Execute uses this object's members up to its last statement, so the object must outlast its
// thread.
TScheduledEventThread::~TScheduledEventThread() {
  FThread.Join();
}

bool TScheduledEventThread::Start() {
  return FThread.Start([this] { Execute(); });
}

void TScheduledEventThread::Execute() {
  // A run is background work: below the threads that serve clients' time.
  OSSetThreadPriority(TOSThreadPriority::Lower);
  try {
    FEvents.Run(FName);
  } catch (...) {
    // Nothing of a run reaches the timer or the other events.
  }
  // Cleared only after Run has recorded the last run: in the other order, a check in between could
  // see the event idle with its old last run and launch it again.
  try {
    FEvents.FConfiguration.ModifyEventInProgress(FName, false);
  } catch (...) {
  }
  FFinished = true;
}

// --- The scheduler -------------------------------------------------------------------------

TScheduledEvents::TScheduledEvents(TConfiguration& Configuration, TServerLog& Log,
                                   TScheduledEventHook Hook)
    : FConfiguration(Configuration), FLog(Log), FHook(std::move(Hook)) {}

// Runs reach the configuration, log and hook through this object, so they are joined while its
// members still exist.
TScheduledEvents::~TScheduledEvents() {
  WaitForRuns();
}

void TScheduledEvents::CheckForScheduledEvents() {
  Reap();
  std::vector<std::string> Names;
  FConfiguration.GetEventList(Names);
  for (const std::string& Name : Names) {
    TConfigEventSettings Settings;
    double LastRun = 0;
    bool InProgress = false;
    if (!FConfiguration.GetEvent(Name, Settings, LastRun, InProgress) || InProgress) continue;
    if (ScheduledEventDue(Settings, LastRun, OSLocalDateTime())) LaunchScheduledEvent(Name);
  }
}

void TScheduledEvents::LaunchScheduledEvent(const std::string& Name) {
  // Marked before its thread starts, so that the next check cannot launch
  // the event a second time.
  if (!FConfiguration.ModifyEventInProgress(Name, true)) return;
  auto Thread = std::make_unique<TScheduledEventThread>(*this, Name);
  if (!Thread->Start()) {
    FConfiguration.ModifyEventInProgress(Name, false);
    return;
  }
  std::lock_guard<std::mutex> Guard(FThreadsLock);
  FThreads.push_back(std::move(Thread));
}

void TScheduledEvents::Run(const std::string& Name) {
  try {
    LogRun(lcInformation, Name, " started");
    bool Completed = false;
    if (FHook) FHook(Name, Completed);
    // Without Completed the last run stays as it was, so the event can be due again at the next
    // check.
    if (Completed) {
      FConfiguration.ModifyEventLastRun(Name);
      LogRun(lcInformation, Name, " completed");
    } else {
      LogRun(lcWarning, Name, " did not complete");
    }
  } catch (const std::exception& E) {
    LogRun(lcError, Name, " error [" + std::string(E.what()) + "]");
  }
}

void TScheduledEvents::LogRun(TLogCategory Category, const std::string& Name,
                              const std::string& What) {
  FLog.LogEvent({.Category = Category,
                 .EventType = leScheduledEvent,
                 .Message = "Scheduled event " + Name + What});
}

void TScheduledEvents::Reap() {
  std::vector<std::unique_ptr<TScheduledEventThread>> Ended;
  {
    std::lock_guard<std::mutex> Guard(FThreadsLock);
    // Running threads keep their order in front of Split; the ended ones behind it are joined only
    // after the lock is released.
    const auto Split = std::stable_partition(FThreads.begin(), FThreads.end(),
                                             [](const auto& T) { return !T->Finished(); });
    std::move(Split, FThreads.end(), std::back_inserter(Ended));
    FThreads.erase(Split, FThreads.end());
  }
  // Their destructors join them.
}

void TScheduledEvents::WaitForRuns() {
  std::vector<std::unique_ptr<TScheduledEventThread>> All;
  {
    std::lock_guard<std::mutex> Guard(FThreadsLock);
    // Swapped out so that no lock is held while joining; a run added later is not waited for.
    All.swap(FThreads);
  }
  for (auto& Thread : All) Thread->Join();
}

}  // namespace vorlex
