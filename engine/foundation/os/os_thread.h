// A joinable thread with a stack of a chosen size. std::thread takes the
// system's default stack, which may be smaller than what a deep expression
// or a nested request needs; the server's connection threads ask for more.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vorlex {

// At least this much stack for threads that evaluate client expressions.
inline constexpr std::size_t OSLargeThreadStack = std::size_t{8} << 20;

class TOSThread {
 public:
  TOSThread() = default;
  // Joins a thread still running.
  ~TOSThread();
  TOSThread(const TOSThread&) = delete;
  TOSThread& operator=(const TOSThread&) = delete;

  // Runs Body on a new thread with at least StackSize bytes of stack; false
  // when the system refuses the thread (nothing runs then). REQUIRES: not
  // started, or joined.
  bool Start(std::function<void()> Body, std::size_t StackSize = OSLargeThreadStack);
  // Waits for the thread's end; nothing when none runs or it is the calling
  // thread itself.
  void Join();
  bool Joinable() const { return FStarted; }

 private:
  unsigned long FHandle = 0;
  bool FStarted = false;
};

}  // namespace vorlex
