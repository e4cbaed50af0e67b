#include "engine/foundation/objects/safe_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vorlex {
namespace {

class THandleObject : public TSafeObject {
 public:
  int Payload = 7;
};

TEST(SafeObjectTest, NullLiveAndDestroyed) {
  EXPECT_FALSE(TSafeObject::IsObject(nullptr));

  auto* Object = new THandleObject;
  const TSafeObject* Handle = Object;
  const std::uint32_t Id = Object->Handle();
  EXPECT_NE(Id, 0u);
  EXPECT_TRUE(Object->IsObject());
  EXPECT_TRUE(TSafeObject::IsObject(Handle));
  EXPECT_EQ(TSafeObject::FromHandle(Id), Handle);

  delete Object;
  // The freed memory is not read (the sanitizer would report it): the
  // registry alone answers.
  EXPECT_FALSE(TSafeObject::IsObject(Handle));
  EXPECT_EQ(TSafeObject::FromHandle(Id), nullptr);
}

TEST(SafeObjectTest, ForeignMemoryIsRefusedWithoutBeingRead) {
  // A block that happens to hold a perfect copy of a live object's bytes,
  // signature included, is still not an engine object.
  THandleObject Live;
  alignas(THandleObject) unsigned char Copy[sizeof(THandleObject)];
  std::memcpy(Copy, static_cast<const void*>(&Live), sizeof(Copy));
  EXPECT_FALSE(TSafeObject::IsObject(reinterpret_cast<const TSafeObject*>(Copy)));

  // Memory that was never an object and is unreadable: a freed block.
  auto* Raw = static_cast<TSafeObject*>(std::malloc(64));
  std::free(Raw);
  EXPECT_FALSE(TSafeObject::IsObject(Raw));

  EXPECT_EQ(TSafeObject::FromHandle(0), nullptr);
  EXPECT_EQ(TSafeObject::FromHandle(0xFFFFFFFFu), nullptr);
}

TEST(SafeObjectTest, IdsAreNotReusedAfterFree) {
  std::uint32_t OldId;
  {
    THandleObject First;
    OldId = First.Handle();
  }
  // Same memory may well be reused for the next object; its id differs.
  THandleObject Second;
  EXPECT_NE(Second.Handle(), OldId);
  EXPECT_EQ(TSafeObject::FromHandle(OldId), nullptr);
}

TEST(SafeObjectTest, CopyIsADistinctObject) {
  THandleObject Original;
  THandleObject Copy(Original);
  EXPECT_NE(Copy.Handle(), Original.Handle());
  Copy = Original;  // assignment keeps each object's own identity
  EXPECT_NE(Copy.Handle(), Original.Handle());
  EXPECT_EQ(TSafeObject::FromHandle(Copy.Handle()), &Copy);
}

TEST(SafeObjectTest, ConcurrentCreateCheckAndFree) {
  constexpr int kThreads = 4, kRounds = 2000;
  std::atomic<bool> Failed{false};
  std::vector<std::thread> Threads;
  for (int t = 0; t < kThreads; ++t) {
    Threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto Object = std::make_unique<THandleObject>();
        const TSafeObject* Handle = Object.get();
        const std::uint32_t Id = Object->Handle();
        if (!TSafeObject::IsObject(Handle) || TSafeObject::FromHandle(Id) != Handle) {
          Failed = true;
        }
        Object.reset();
        if (TSafeObject::FromHandle(Id) != nullptr) Failed = true;
      }
    });
  }
  for (auto& Thread : Threads) Thread.join();
  EXPECT_FALSE(Failed);
}

// Handles checked on other threads than the ones that create and free the
// objects, as a server checks a handle that a client sent while another
// connection frees objects: a check never reads a freed object, and an id
// names its own object or none.
TEST(SafeObjectTest, ChecksFromOtherThreadsWhileObjectsComeAndGo) {
  struct TPublished {
    const TSafeObject* Object = nullptr;
    std::uint32_t Id = 0;
  };
  constexpr int kSlots = 16, kRounds = 3000;
  std::mutex SlotLock;
  std::vector<TPublished> Slots(kSlots);
  std::atomic<bool> Done{false};
  std::atomic<int> Mismatches{0};
  std::atomic<int> LiveSeen{0};
  std::vector<std::thread> Threads;
  for (int t = 0; t < 2; ++t) {
    Threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<THandleObject>> Owned(kSlots);
      for (int i = 0; i < kRounds; ++i) {
        const std::size_t Slot = static_cast<std::size_t>((i * 5 + t) % kSlots);
        auto Made = std::make_unique<THandleObject>();
        std::unique_ptr<THandleObject> Old;
        {
          std::lock_guard<std::mutex> Guard(SlotLock);
          Slots[Slot] = {Made.get(), Made->Handle()};
        }
        Old = std::move(Owned[Slot]);
        Owned[Slot] = std::move(Made);
        Old.reset();  // may still be published by the other producer's slot
      }
      // Keep the last objects alive until a checker has seen one live, so a
      // loaded machine that schedules the checkers late still tests them.
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (LiveSeen.load() == 0 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  for (int t = 0; t < 3; ++t) {
    Threads.emplace_back([&] {
      while (!Done) {
        for (std::size_t Slot = 0; Slot < kSlots; ++Slot) {
          TPublished Seen;
          {
            std::lock_guard<std::mutex> Guard(SlotLock);
            Seen = Slots[Slot];
          }
          if (Seen.Object == nullptr) continue;
          if (TSafeObject::IsObject(Seen.Object)) ++LiveSeen;
          const TSafeObject* Found = TSafeObject::FromHandle(Seen.Id);
          if (Found != nullptr && Found != Seen.Object) ++Mismatches;
        }
      }
    });
  }
  Threads[0].join();
  Threads[1].join();
  Done = true;
  for (std::size_t i = 2; i < Threads.size(); ++i) Threads[i].join();
  EXPECT_EQ(Mismatches.load(), 0);
  EXPECT_GT(LiveSeen.load(), 0);
}

}  // namespace
}  // namespace vorlex
