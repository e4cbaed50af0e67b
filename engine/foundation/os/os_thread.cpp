/*
 * Runs a body either on a pthread made for it or on a cache's thread, and lets the owner wait for
 * its end. Both ways of starting set FStarted, which refuses another start until Join clears it,
 * and FRun tells Join which kind of wait is due. Priority stands apart: it acts on the calling
 * thread, not on a TOSThread object.
 */
#include "engine/foundation/os/os_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/foundation/os/os_thread_cache.h"

namespace vorlex {

namespace {

void* RunBody(void* Argument) {
  // The new thread takes over the heap copy of the body and frees it on return; Start deletes it
  // only when no thread was made.
  std::unique_ptr<std::function<void()>> Body(static_cast<std::function<void()>*>(Argument));
  (*Body)();
  return nullptr;
}

constexpr int NicestValue = 19;
constexpr int LeastNiceValue = -20;

}  // namespace

bool OSSetThreadPriority(TOSThreadPriority Priority) {
  // The main thread's nice value is the process's: the priority every
  // thread starts from.
  errno = 0;
  int Base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  // -1 is also a legal nice value, so only errno, cleared beforehand, tells a failure; the base is
  // then taken as 0.
  if (Base == -1 && errno != 0) Base = 0;
  int Nice = Base;
  switch (Priority) {
    case TOSThreadPriority::Idle:
      Nice = NicestValue;
      break;
    case TOSThreadPriority::Lowest:
      Nice = Base + 2;
      break;
    case TOSThreadPriority::Lower:
      Nice = Base + 1;
      break;
    case TOSThreadPriority::Normal:
      break;
    case TOSThreadPriority::Higher:
      Nice = Base - 1;
      break;
    case TOSThreadPriority::Highest:
      Nice = Base - 2;
      break;
  }
  // With a base of 19, Lower gives 20 and is brought back to 19.
  Nice = std::clamp(Nice, LeastNiceValue, NicestValue);
  // PRIO_PROCESS with a thread id sets that one thread on Linux.
  const auto Thread = static_cast<id_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, Thread, Nice) == 0;
}

TOSThread::~TOSThread() {
  Join();
}

bool TOSThread::Start(std::function<void()> Body, std::size_t StackSize) {
  if (FStarted) return false;
  pthread_attr_t Attributes;
  if (pthread_attr_init(&Attributes) != 0) return false;
  pthread_attr_setstacksize(&Attributes, std::max<std::size_t>(StackSize, PTHREAD_STACK_MIN));
  auto* Argument = new std::function<void()>(std::move(Body));
  pthread_t Handle{};
  const int Result = pthread_create(&Handle, &Attributes, RunBody, Argument);
  pthread_attr_destroy(&Attributes);
  if (Result != 0) {
    delete Argument;
    return false;
  }
  FHandle = Handle;
  FStarted = true;
  return true;
}

bool TOSThread::StartOn(TOSThreadCache& Cache, std::function<void()> Body) {
  if (FStarted) return false;
  auto Run = std::make_shared<TOSRunState>();
  Run->Body = std::move(Body);
  if (!Cache.Start(Run)) return false;
  // Set only after the cache accepted the body, so a refusal leaves this object ready for another
  // start.
  FRun = std::move(Run);
  FStarted = true;
  return true;
}

void TOSThread::Join() {
  if (!FStarted) return;
  if (FRun) {
    {
      std::unique_lock<std::mutex> Lock(FRun->Lock);
      // A body that ends its own owner cannot wait for itself.
      const bool Itself = !FRun->Done && FRun->Runner == pthread_self();
      // Done is tested under the lock, so a body that ended before this call is not waited for.
      if (!Itself) FRun->Ended.wait(Lock, [this] { return FRun->Done; });
    }
    // The lock lives inside the run state, so the block above must release it before this
    // reference, perhaps the last, goes.
    FRun.reset();
    FStarted = false;
    return;
  }
  const auto Handle = static_cast<pthread_t>(FHandle);
  if (pthread_equal(Handle, pthread_self())) {
    // A thread that ends its own owner cannot wait for itself.
    pthread_detach(Handle);
  } else {
    pthread_join(Handle, nullptr);
  }
  FStarted = false;
}

}  // namespace vorlex
