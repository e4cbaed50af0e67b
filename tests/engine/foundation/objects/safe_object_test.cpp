#include "engine/foundation/objects/safe_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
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

}  // namespace
}  // namespace vorlex
