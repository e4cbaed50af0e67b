// Threads kept for the next bodies: counted by the threads the system made
// (their ids) and by the cache's own count, and the priority each runs at
// read back from the system.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "engine/foundation/os/os_thread_cache.h"

namespace vorlex {
namespace {

long ThreadId() {
  return ::syscall(SYS_gettid);
}

int NiceOf(long Thread) {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(Thread));
}

// Runs Count bodies one after another, each once the previous thread has
// gone back to waiting (when the cache keeps any); the ids of the threads
// that ran them.
std::set<long> RunInTurn(TOSThreadCache& Cache, int Count, bool WaitForIdle) {
  std::set<long> Ids;
  for (int I = 0; I < Count; ++I) {
    long Id = 0;
    TOSThread Thread;
    EXPECT_TRUE(Thread.StartOn(Cache, [&Id] { Id = ThreadId(); }));
    Thread.Join();
    Ids.insert(Id);
    for (int Wait = 0; WaitForIdle && Cache.IdleCount() == 0 && Wait < 2500; ++Wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Ids;
}

TEST(OSThreadCacheTest, FinishedThreadsServeTheNextBodiesUpToTheCapacity) {
  TOSThreadCache Kept({.Capacity = 2});
  EXPECT_EQ(RunInTurn(Kept, 20, true).size(), 1u);
  EXPECT_EQ(Kept.ThreadsMade(), 1u);
  EXPECT_EQ(Kept.IdleCount(), 1u);

  TOSThreadCache None({.Capacity = 0});
  RunInTurn(None, 20, false);
  EXPECT_EQ(None.ThreadsMade(), 20u);
  EXPECT_EQ(None.IdleCount(), 0u);
}

TEST(OSThreadCacheTest, BodiesAtOnceGetThreadsOfTheirOwnAndAtMostTheCapacityWait) {
  TOSThreadCache Cache({.Capacity = 2});
  std::atomic<int> Arrived{0};
  std::atomic<bool> Go{false};
  TOSThread Threads[5];
  for (TOSThread& Thread : Threads) {
    ASSERT_TRUE(Thread.StartOn(Cache, [&] {
      ++Arrived;
      while (!Go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  }
  while (Arrived < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Go = true;
  for (TOSThread& Thread : Threads) Thread.Join();
  EXPECT_EQ(Cache.ThreadsMade(), 5u);
  // Two threads wait, the other three end.
  for (int Wait = 0; (Cache.IdleCount() < 2 || Cache.ThreadCount() > 2) && Wait < 2500; ++Wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Cache.IdleCount(), 2u);
  EXPECT_EQ(Cache.ThreadCount(), 2u);
  Cache.SetCapacity(1);
  EXPECT_EQ(Cache.IdleCount(), 1u);
  Cache.Trim();
  EXPECT_EQ(Cache.IdleCount(), 0u);
  EXPECT_EQ(Cache.ThreadCount(), 0u);
  // Trimmed, it makes threads again.
  RunInTurn(Cache, 1, false);
  EXPECT_EQ(Cache.ThreadsMade(), 6u);
}

TEST(OSThreadCacheTest, ItsThreadsRunAtItsPriority) {
  const int Base = NiceOf(::getpid());
  if (Base >= 19) GTEST_SKIP() << "the process already runs at the lowest priority";
  TOSThreadCache Lower({.Capacity = 1, .Priority = TOSThreadPriority::Lower});
  int Nice = 0;
  TOSThread Thread;
  ASSERT_TRUE(Thread.StartOn(Lower, [&Nice] { Nice = NiceOf(ThreadId()); }));
  Thread.Join();
  EXPECT_EQ(Nice, Base + 1);
  // Again on the kept thread: still one step lower, not two.
  ASSERT_TRUE(Thread.StartOn(Lower, [&Nice] { Nice = NiceOf(ThreadId()); }));
  Thread.Join();
  EXPECT_EQ(Nice, Base + 1);
}

TEST(OSThreadCacheTest, APriorityTheSystemRefusesLeavesTheThreadAsItWas) {
  int Before = 0, After = 0;
  bool Set = true;
  std::thread Thread([&] {
    Before = NiceOf(ThreadId());
    Set = OSSetThreadPriority(TOSThreadPriority::Highest);
    After = NiceOf(ThreadId());
  });
  Thread.join();
  if (Set) GTEST_SKIP() << "this process may raise priorities";
  EXPECT_EQ(After, Before);
}

TEST(OSThreadCacheTest, TheCacheWaitsForARunningBodyBeforeItGoes) {
  std::atomic<bool> Ended{false};
  TOSThread Thread;
  {
    TOSThreadCache Cache({.Capacity = 1});
    ASSERT_TRUE(Thread.StartOn(Cache, [&Ended] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Ended = true;
    }));
  }
  EXPECT_TRUE(Ended);
  Thread.Join();
}

}  // namespace
}  // namespace vorlex
