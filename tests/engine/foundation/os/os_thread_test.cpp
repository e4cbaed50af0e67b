/*
 * Starts a thread that measures its own stack, which must be at least OSLargeThreadStack.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>

#include "engine/foundation/os/os_thread.h"

namespace vorlex {
namespace {

TEST(OSThreadTest, RunsItsBodyOnAThreadWithTheStackAskedFor) {
  std::atomic<std::size_t> Stack{0};
  TOSThread Thread;
  ASSERT_TRUE(Thread.Start([&] {
    pthread_attr_t Attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &Attributes), 0);
    std::size_t Size = 0;
    pthread_attr_getstacksize(&Attributes, &Size);
    pthread_attr_destroy(&Attributes);
    Stack = Size;
  }));
  // Join waits for the body, so Stack is final when read below, and leaves the thread unjoinable.
  Thread.Join();
  EXPECT_FALSE(Thread.Joinable());
  EXPECT_GE(Stack.load(), OSLargeThreadStack);
}

}  // namespace
}  // namespace vorlex
