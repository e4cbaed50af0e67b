#include "engine/foundation/os/os_thread_cache.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>

namespace vorlex {

// One system thread of the cache and what it is handed.
struct TOSThreadCache::TWorker {
  TOSThread Thread;
  std::condition_variable Wake;
  // The next body's state, handed by Start.
  std::shared_ptr<TOSRunState> Next;
  // Asked to end while it waits.
  bool Stopping = false;
  // Its loop has ended: the thread can be joined.
  bool Ended = false;
  // Its creator has not yet finished starting it.
  bool Starting = true;
};

TOSThreadCache::TOSThreadCache(const TOSThreadCacheOptions& Options) : FOptions(Options) {}

TOSThreadCache::~TOSThreadCache() {
  std::list<std::unique_ptr<TWorker>> All;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FClosing = true;
    for (TWorker* Worker : FIdle) {
      Worker->Stopping = true;
      Worker->Wake.notify_one();
    }
    FIdle.clear();
    All.swap(FWorkers);
  }
  // Threads still running a body end after it: the cache is closing.
  for (auto& Worker : All) Worker->Thread.Join();
}

void TOSThreadCache::SetCapacity(std::size_t Capacity) {
  std::lock_guard<std::mutex> Lock(FLock);
  FOptions.Capacity = Capacity;
  while (FIdle.size() > Capacity) {
    FIdle.back()->Stopping = true;
    FIdle.back()->Wake.notify_one();
    FIdle.pop_back();
  }
}

void TOSThreadCache::Trim() {
  std::vector<std::unique_ptr<TWorker>> Ended;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FTrimmed = true;
    for (TWorker* Worker : FIdle) {
      Worker->Stopping = true;
      Worker->Wake.notify_one();
    }
    FIdle.clear();
    for (auto It = FWorkers.begin(); It != FWorkers.end();) {
      if (((*It)->Stopping || (*It)->Ended) && !(*It)->Starting) {
        Ended.push_back(std::move(*It));
        It = FWorkers.erase(It);
      } else {
        ++It;
      }
    }
  }
  for (auto& Worker : Ended) Worker->Thread.Join();
}

std::size_t TOSThreadCache::ThreadsMade() {
  std::lock_guard<std::mutex> Lock(FLock);
  return FMade;
}

std::size_t TOSThreadCache::ThreadCount() {
  std::lock_guard<std::mutex> Lock(FLock);
  return static_cast<std::size_t>(std::count_if(FWorkers.begin(), FWorkers.end(),
                                                [](const auto& Worker) { return !Worker->Ended; }));
}

std::size_t TOSThreadCache::IdleCount() {
  std::lock_guard<std::mutex> Lock(FLock);
  return FIdle.size();
}

void TOSThreadCache::TakeEnded(std::vector<std::unique_ptr<TWorker>>& Ended) {
  for (auto It = FWorkers.begin(); It != FWorkers.end();) {
    if ((*It)->Ended && !(*It)->Starting) {
      Ended.push_back(std::move(*It));
      It = FWorkers.erase(It);
    } else {
      ++It;
    }
  }
}

bool TOSThreadCache::Start(const std::shared_ptr<TOSRunState>& Run) {
  std::vector<std::unique_ptr<TWorker>> Ended;
  TWorker* Fresh = nullptr;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FTrimmed = false;
    TakeEnded(Ended);
    if (!FIdle.empty()) {
      TWorker* Worker = FIdle.back();
      FIdle.pop_back();
      Worker->Next = Run;
      Worker->Wake.notify_one();
    } else {
      auto Worker = std::make_unique<TWorker>();
      Worker->Next = Run;
      Fresh = Worker.get();
      FWorkers.push_back(std::move(Worker));
    }
  }
  for (auto& Worker : Ended) Worker->Thread.Join();
  if (Fresh == nullptr) return true;
  const bool Started = Fresh->Thread.Start([this, Fresh] { Work(*Fresh); }, FOptions.StackSize);
  std::lock_guard<std::mutex> Lock(FLock);
  if (!Started) {
    FWorkers.remove_if([Fresh](const std::unique_ptr<TWorker>& W) { return W.get() == Fresh; });
    return false;
  }
  Fresh->Starting = false;
  ++FMade;
  return true;
}

void TOSThreadCache::Work(TWorker& Worker) {
  // A priority the system refuses leaves the thread as it is.
  OSSetThreadPriority(FOptions.Priority);
  std::shared_ptr<TOSRunState> Run;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    Run = std::move(Worker.Next);
  }
  for (;;) {
    std::function<void()> Body;
    {
      std::lock_guard<std::mutex> Lock(Run->Lock);
      Run->Runner = pthread_self();
      Body.swap(Run->Body);
    }
    try {
      Body();
    } catch (...) {
      // A body's failure is its own; the thread serves the next one.
    }
    // What the body holds goes before its owner hears that it ended.
    Body = nullptr;
    {
      std::lock_guard<std::mutex> Lock(Run->Lock);
      Run->Done = true;
    }
    Run->Ended.notify_all();
    Run.reset();

    std::unique_lock<std::mutex> Lock(FLock);
    if (FClosing || FTrimmed || FIdle.size() >= FOptions.Capacity) {
      // A thread that ends joins those that ended before it: of a burst
      // of bodies, at most the last thread waits to be joined, not every
      // one until the next body starts.
      std::vector<std::unique_ptr<TWorker>> Ended;
      TakeEnded(Ended);
      Worker.Ended = true;
      Lock.unlock();
      for (auto& Other : Ended) Other->Thread.Join();
      return;
    }
    FIdle.push_back(&Worker);
    Worker.Wake.wait(Lock, [&Worker] { return Worker.Next != nullptr || Worker.Stopping; });
    if (Worker.Next == nullptr) {
      Worker.Ended = true;
      return;
    }
    Run = std::move(Worker.Next);
  }
}

}  // namespace vorlex
