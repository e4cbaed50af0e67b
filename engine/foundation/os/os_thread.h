// A joinable thread with a stack of a chosen size. std::thread takes the
// system's default stack, which may be smaller than what a deep expression
// or a nested request needs; the server's connection threads ask for more.
// A thread may also run its body on a thread of a TOSThreadCache
// (os_thread_cache.h), which keeps finished threads for the next bodies;
// Join then waits for the body, not for the system thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vorlex {

class TOSThreadCache;
struct TOSRunState;

// At least this much stack for threads that evaluate client expressions.
inline constexpr std::size_t OSLargeThreadStack = std::size_t{8} << 20;

// Scheduling priorities as the engine's threads are described. Linux has
// one knob per thread, its nice value, which maps so: Normal is the nice
// value of the process's main thread, Lower one more (+1), Lowest two more,
// Idle the nicest there is (19); Higher and Highest one and two less (-1,
// -2), which Linux refuses to an unprivileged process.
enum class TOSThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest };

// Sets the calling thread's priority. False when the system refused (a
// higher priority without the privilege for it): that is no error, the
// thread keeps the priority it had.
bool OSSetThreadPriority(TOSThreadPriority Priority);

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
  // Runs Body on a thread of Cache (an idle one, else a new one); false
  // when no thread could be made. REQUIRES: not started, or joined.
  bool StartOn(TOSThreadCache& Cache, std::function<void()> Body);
  // Waits for the thread's end (for the body's end when it runs on a
  // cache's thread); nothing when none runs or it is the calling thread
  // itself.
  void Join();
  bool Joinable() const { return FStarted; }

 private:
  unsigned long FHandle = 0;
  bool FStarted = false;
  // Set while a body runs on a cache's thread.
  std::shared_ptr<TOSRunState> FRun;
};

}  // namespace vorlex
