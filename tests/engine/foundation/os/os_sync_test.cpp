#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/os/critical_section.h"
#include "engine/foundation/os/os_events.h"

namespace vorlex {
namespace {

TEST(OSEvents, APulseWithNoWaiterIsLost) {
  TOSEvent* Event = OSAllocEvent();
  ASSERT_NE(Event, nullptr);
  EXPECT_TRUE(OSSetEvent(Event));
  EXPECT_TRUE(OSResetEvent(Event));
  EXPECT_TRUE(OSSetEvent(Event));
  EXPECT_EQ(OSWaitForEvent(Event, 30), OSWaitTimeout);
  EXPECT_EQ(OSWaitForEvent(Event, 0), OSWaitTimeout);
  OSDeAllocEvent(Event);
  EXPECT_EQ(Event, nullptr);
  EXPECT_EQ(OSWaitForEvent(nullptr, 0), OSWaitFailed);
  EXPECT_FALSE(OSSetEvent(nullptr));
}

TEST(OSEvents, APulseReleasesEveryWaiterOnce) {
  TOSEvent* Event = OSAllocEvent();
  constexpr int WaiterCount = 3;
  std::atomic<int> Released{0};
  std::vector<std::thread> Waiters;
  for (int I = 0; I < WaiterCount; ++I) {
    Waiters.emplace_back([&] {
      if (OSWaitForEvent(Event, OSWaitInfinite) == OSWaitSignaled) ++Released;
    });
  }
  // A pulse reaches only threads already waiting, so pulse until all are out.
  while (Released.load() < WaiterCount) {
    OSSetEvent(Event);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& Waiter : Waiters) Waiter.join();
  EXPECT_EQ(Released.load(), WaiterCount);
  // The pulses left nothing signalled behind them.
  EXPECT_EQ(OSWaitForEvent(Event, 20), OSWaitTimeout);
  OSDeAllocEvent(Event);
}

TEST(OSEvents, OnePulseReleasesAllWaitersAtOnce) {
  // One single pulse must release every thread waiting at that moment. A
  // waiter may not have started waiting when the pulse comes, so a round that
  // misses one is tried again; a pulse that releases only one waiter never
  // gets all of them out.
  constexpr int WaiterCount = 3;
  bool AllReleased = false;
  for (int Round = 0; Round < 5 && !AllReleased; ++Round) {
    TOSEvent* Event = OSAllocEvent();
    std::atomic<int> Released{0};
    std::vector<std::thread> Waiters;
    for (int I = 0; I < WaiterCount; ++I) {
      Waiters.emplace_back([&] {
        if (OSWaitForEvent(Event, OSWaitInfinite) == OSWaitSignaled) ++Released;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    OSSetEvent(Event);
    for (int Poll = 0; Poll < 200 && Released.load() < WaiterCount; ++Poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    AllReleased = Released.load() == WaiterCount;
    // Let any waiter that missed the pulse go before the event is freed.
    while (Released.load() < WaiterCount) {
      OSSetEvent(Event);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& Waiter : Waiters) Waiter.join();
    OSDeAllocEvent(Event);
  }
  EXPECT_TRUE(AllReleased);
}

TEST(OSCriticalSection, IsReentrantAndExcludesOtherThreads) {
  TOSCriticalSection* Section = OSAllocCriticalSection();
  OSInitializeCriticalSection(Section);
  OSEnterCriticalSection(Section);
  OSEnterCriticalSection(Section);
  auto OtherCanEnter = [&] {
    bool Entered = false;
    std::thread Other([&] {
      Entered = Section->Mutex.try_lock();
      if (Entered) Section->Mutex.unlock();
    });
    Other.join();
    return Entered;
  };
  EXPECT_FALSE(OtherCanEnter());
  OSLeaveCriticalSection(Section);
  EXPECT_FALSE(OtherCanEnter());
  OSLeaveCriticalSection(Section);
  EXPECT_TRUE(OtherCanEnter());
  OSDeleteCriticalSection(Section);
  OSDeAllocCriticalSection(Section);
  EXPECT_EQ(Section, nullptr);
}

}  // namespace
}  // namespace vorlex
