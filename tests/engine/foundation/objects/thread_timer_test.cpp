#include "engine/foundation/objects/thread_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorlex {
namespace {

using namespace std::chrono_literals;

// Waits until Condition holds; the generous bound only keeps a broken timer
// from hanging the test run.
template <typename TCondition>
bool WaitFor(TCondition Condition) {
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ThreadTimerTest, RunsOnlyWithIntervalEnabledAndHandler) {
  TThreadTimer Timer;
  EXPECT_EQ(Timer.Interval(), 1000u);
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_FALSE(Timer.Running());

  std::atomic<int> Ticks{0};
  Timer.SetInterval(0);
  Timer.SetEnabled(true);
  EXPECT_FALSE(Timer.Running()) << "enabled, no interval, no handler";
  Timer.SetOnTimer([&](TThreadTimer*) { ++Ticks; });
  EXPECT_FALSE(Timer.Running()) << "interval 0";
  Timer.SetInterval(1);
  EXPECT_TRUE(Timer.Running());
  EXPECT_TRUE(WaitFor([&] { return Ticks >= 3; }));

  Timer.SetOnTimer(nullptr);
  EXPECT_FALSE(Timer.Running()) << "no handler";
}

TEST(ThreadTimerTest, HandlerGetsTheTimerOnItsOwnThread) {
  TThreadTimer Timer;
  std::atomic<TThreadTimer*> Sender{nullptr};
  std::atomic<bool> OtherThread{false};
  const auto Creator = std::this_thread::get_id();
  Timer.SetOnTimer([&](TThreadTimer* From) {
    OtherThread = std::this_thread::get_id() != Creator;
    Sender = From;
  });
  Timer.SetInterval(1);
  Timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return Sender != nullptr; }));
  EXPECT_EQ(Sender.load(), &Timer);
  EXPECT_TRUE(OtherThread);
}

// Counts the distinct threads that call it: thread ids may be reused by the
// system once a thread ends, thread-local storage is fresh in every thread.
std::atomic<int> ThreadsSeen{0};
void NoteThread() {
  thread_local bool Seen = false;
  if (!Seen) {
    Seen = true;
    ++ThreadsSeen;
  }
}

// An unchanged Interval keeps the thread (and so the tick phase); setting the
// handler, even the same one, replaces the thread.
TEST(ThreadTimerTest, RestartRules) {
  TThreadTimer Timer;
  std::atomic<int> Ticks{0};
  ThreadsSeen = 0;
  TTimerEvent Handler = [&](TThreadTimer*) {
    NoteThread();
    ++Ticks;
  };
  Timer.SetInterval(1);
  Timer.SetOnTimer(Handler);
  Timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return Ticks >= 2; }));

  Timer.SetInterval(1);
  Timer.SetEnabled(true);
  const int Before = Ticks;
  ASSERT_TRUE(WaitFor([&] { return Ticks >= Before + 3; }));
  EXPECT_EQ(ThreadsSeen, 1);

  Timer.SetOnTimer(Handler);
  const int AfterRestart = Ticks;
  ASSERT_TRUE(WaitFor([&] { return Ticks >= AfterRestart + 3; }));
  EXPECT_EQ(ThreadsSeen, 2);

  Timer.SetInterval(2);
  const int AfterInterval = Ticks;
  ASSERT_TRUE(WaitFor([&] { return Ticks >= AfterInterval + 3; }));
  EXPECT_EQ(ThreadsSeen, 3);
}

TEST(ThreadTimerTest, SlowHandlerIsNeverEnteredTwice) {
  TThreadTimer Timer;
  std::atomic<int> Inside{0}, MaxInside{0}, Calls{0};
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TThreadTimer*) {
    const int Now = ++Inside;
    if (Now > MaxInside) MaxInside = Now;
    std::this_thread::sleep_for(3ms);
    --Inside;
    ++Calls;
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return Calls >= 10; }));
  Timer.SetEnabled(false);
  EXPECT_EQ(MaxInside, 1);
}

TEST(ThreadTimerTest, NoTickAfterStop) {
  for (int Round = 0; Round < 50; ++Round) {
    TThreadTimer Timer;
    std::atomic<int> Ticks{0};
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TThreadTimer*) { ++Ticks; });
    Timer.SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::microseconds(Round * 100));
    Timer.SetEnabled(false);
    // At most a call already under way when the stop came may still run; a
    // timer that kept ticking every millisecond would add many more.
    const int AtStop = Ticks;
    std::this_thread::sleep_for(30ms);
    EXPECT_LE(Ticks - AtStop, 1);
  }
}

TEST(ThreadTimerTest, HandlerMayStopOrReconfigureItsOwnTimer) {
  {
    TThreadTimer Timer;
    std::atomic<int> Ticks{0};
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TThreadTimer* Sender) {
      ++Ticks;
      Sender->SetEnabled(false);
    });
    Timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return Ticks >= 1; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Ticks, 1);
    EXPECT_FALSE(Timer.Running());
  }
  {
    TThreadTimer Timer;
    std::atomic<int> Ticks{0};
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TThreadTimer* Sender) {
      if (++Ticks == 1) Sender->SetInterval(2);
    });
    Timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return Ticks >= 5; }));
    EXPECT_EQ(Timer.Interval(), 2u);
  }
}

TEST(ThreadTimerTest, HandlerMayDestroyItsOwnTimer) {
  for (int Round = 0; Round < 20; ++Round) {
    std::atomic<int> Ticks{0};
    std::atomic<bool> Destroyed{false};
    auto* Timer = new TThreadTimer;
    Timer->SetInterval(1);
    Timer->SetOnTimer([&](TThreadTimer* Sender) {
      ++Ticks;
      delete Sender;
      Destroyed = true;
    });
    Timer->SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return Destroyed.load(); }));
    std::this_thread::sleep_for(3ms);
    EXPECT_EQ(Ticks, 1);
  }
}

// Destruction from another thread while the handler is busy with its sender:
// the destructor waits for that call, and no tick starts afterwards (the
// sanitizer reports any use of the freed timer).
TEST(ThreadTimerTest, DestroyFromAnotherThreadUnderStress) {
  std::mt19937 Random(12345);
  for (int Round = 0; Round < 200; ++Round) {
    std::atomic<int> Ticks{0};
    auto Timer = std::make_unique<TThreadTimer>();
    Timer->SetInterval(1);
    Timer->SetOnTimer([&](TThreadTimer* Sender) {
      ++Ticks;
      if (Sender->Interval() != 1) ADD_FAILURE() << "sender not intact";
      std::this_thread::sleep_for(std::chrono::microseconds(Random() % 300));
      if (!Sender->Enabled() && Sender->Interval() != 1) ADD_FAILURE();
    });
    Timer->SetEnabled(true);
    std::thread Killer([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(Round % 7 * 400));
      Timer.reset();
    });
    Killer.join();
    const int AtDestroy = Ticks;
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(Ticks, AtDestroy);
  }
}

// Several threads start, stop and retune one running timer at once, as the
// remote session's requests and its ping thread do: the timer's state stays
// whole, and once the last of them has stopped it no thread ticks any more.
TEST(ThreadTimerTest, StartedAndStoppedFromOtherThreads) {
  TThreadTimer Timer;
  std::atomic<int> Ticks{0};
  Timer.SetOnTimer([&](TThreadTimer* Sender) {
    ++Ticks;
    if (Sender != &Timer) ADD_FAILURE() << "wrong sender";
  });
  Timer.SetInterval(1);
  Timer.SetEnabled(true);
  std::vector<std::thread> Controllers;
  for (int c = 0; c < 4; ++c) {
    Controllers.emplace_back([&, c] {
      for (int i = 0; i < 150; ++i) {
        switch ((i + c) % 4) {
          case 0:
            Timer.SetEnabled(i % 3 != 0);
            break;
          case 1:
            Timer.SetInterval(1 + static_cast<std::uint32_t>(i % 2));
            break;
          case 2:
            Timer.SetOnTimer([&](TThreadTimer*) { ++Ticks; });
            break;
          default:
            // Readers beside the writers; only a timer that keeps running
            // disabled would be wrong, checked at the end.
            if (Timer.Interval() == 0) ADD_FAILURE() << "interval never set to 0";
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            break;
        }
      }
    });
  }
  for (auto& Controller : Controllers) Controller.join();
  Timer.SetEnabled(true);
  const int Before = Ticks;
  EXPECT_TRUE(WaitFor([&] { return Ticks > Before; })) << "the timer runs again";
  Timer.SetEnabled(false);
  EXPECT_FALSE(Timer.Running());
  // A tick already under way may still finish; none starts after it.
  std::this_thread::sleep_for(5ms);
  const int Stopped = Ticks;
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Ticks, Stopped);
}

// A handler that throws ends its timer thread instead of the process.
TEST(ThreadTimerTest, ThrowingHandlerEndsOnlyItsThread) {
  TThreadTimer Timer;
  std::atomic<int> Ticks{0};
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TThreadTimer*) {
    ++Ticks;
    throw std::runtime_error("handler");
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return !Timer.Running(); }));
  EXPECT_EQ(Ticks, 1);
  EXPECT_TRUE(Timer.Enabled());
}

TEST(ThreadTimerTest, FireTimerCallsTheHandlerDirectly) {
  TThreadTimer Timer;
  Timer.FireTimer();  // no handler: nothing happens
  TThreadTimer* Seen = nullptr;
  Timer.SetOnTimer([&](TThreadTimer* Sender) { Seen = Sender; });
  Timer.FireTimer();
  EXPECT_EQ(Seen, &Timer);
}

}  // namespace
}  // namespace vorlex
