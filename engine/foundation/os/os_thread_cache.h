// TOSThreadCache: threads kept for the next bodies. A thread whose body
// ended waits for another one instead of ending, as long as fewer than
// Capacity threads wait; so a server port that serves short connections one
// after another reuses a few threads instead of making one per connection.
// Every thread of a cache runs at the cache's priority and stack size. A
// thread that ends joins the ones that ended before it, so at most one
// ended thread is left unjoined until the next body starts.
//
// Threads: StartOn (TOSThread) and SetCapacity may be called from any
// thread. The destructor ends the waiting threads and waits for every
// thread, so the bodies still running must be brought to an end first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/os/os_thread.h"

namespace vorlex {

struct TOSThreadCacheOptions {
  // Finished threads kept waiting; 0 ends each thread with its body.
  std::size_t Capacity = 0;
  TOSThreadPriority Priority = TOSThreadPriority::Normal;
  std::size_t StackSize = OSLargeThreadStack;
};

// What a TOSThread and the cache's thread running its body share: the body
// and whether it ended. Shared, so that either side may go first.
struct TOSRunState {
  std::mutex Lock;
  std::condition_variable Ended;
  std::function<void()> Body;
  bool Done = false;
  // The system thread running the body.
  unsigned long Runner = 0;
};

class TOSThreadCache {
 public:
  explicit TOSThreadCache(const TOSThreadCacheOptions& Options);
  ~TOSThreadCache();
  TOSThreadCache(const TOSThreadCache&) = delete;
  TOSThreadCache& operator=(const TOSThreadCache&) = delete;

  // Later finished threads are kept up to Capacity; waiting threads beyond
  // it end.
  void SetCapacity(std::size_t Capacity);
  // Ends the waiting threads and joins every thread whose body ended;
  // threads that finish a body later end too, until the next body starts.
  void Trim();
  // System threads made so far.
  std::size_t ThreadsMade();
  // System threads alive: running a body or waiting for one.
  std::size_t ThreadCount();
  // Threads waiting for a body.
  std::size_t IdleCount();

 private:
  friend class TOSThread;
  struct TWorker;

  // Hands Run to a waiting thread or a new one; false when none could be
  // made.
  bool Start(const std::shared_ptr<TOSRunState>& Run);
  void Work(TWorker& Worker);
  // Takes the threads that left their loop out of the list, for joining
  // outside the lock.
  void TakeEnded(std::vector<std::unique_ptr<TWorker>>& Ended);

  TOSThreadCacheOptions FOptions;
  std::mutex FLock;
  std::list<std::unique_ptr<TWorker>> FWorkers;
  std::vector<TWorker*> FIdle;
  std::size_t FMade = 0;
  // The destructor runs: threads end after their bodies.
  bool FClosing = false;
  // Trimmed and no body started since: threads end after their bodies.
  bool FTrimmed = false;
};

}  // namespace vorlex
