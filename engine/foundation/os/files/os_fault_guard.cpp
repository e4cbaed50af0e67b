#include "engine/foundation/os/files/os_fault_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>

namespace vorlex {

namespace {

// The guarded copy a thread is making: where to jump back to, and the bytes
// whose fault it takes as its own.
struct TGuardedCopy {
  sigjmp_buf Resume;
  const char* From = nullptr;
  std::size_t Count = 0;
};

// Set only while the thread copies; a plain pointer, so the handler reads it
// without any initialisation of its own.
thread_local TGuardedCopy* CurrentCopy = nullptr;

// The SIGBUS action found when the handler was installed.
struct sigaction PreviousAction;

// A SIGBUS that is not a guarded copy's: as if the handler had never been
// installed.
void PassOn(int Signal, siginfo_t* Info, void* Context) {
  if ((PreviousAction.sa_flags & SA_SIGINFO) != 0) {
    if (PreviousAction.sa_sigaction != nullptr) {
      PreviousAction.sa_sigaction(Signal, Info, Context);
      return;
    }
  } else if (PreviousAction.sa_handler != SIG_DFL && PreviousAction.sa_handler != SIG_IGN) {
    PreviousAction.sa_handler(Signal);
    return;
  }
  // The default action (an ignored fault would only come back at once):
  // raised again with it in place, the signal ends the process as it would
  // have without us.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  ::sigaction(SIGBUS, &Default, nullptr);
  ::raise(SIGBUS);
}

void OnBusFault(int Signal, siginfo_t* Info, void* Context) {
  TGuardedCopy* Copy = CurrentCopy;
  // si_code above 0: raised by the kernel for a memory access, not sent.
  if (Copy != nullptr && Info != nullptr && Info->si_code > 0) {
    const char* Address = static_cast<const char*>(Info->si_addr);
    if (Address >= Copy->From && Address < Copy->From + Copy->Count) {
      CurrentCopy = nullptr;
      siglongjmp(Copy->Resume, 1);
    }
  }
  PassOn(Signal, Info, Context);
}

void InstallHandler() {
  struct sigaction Action {};
  Action.sa_sigaction = OnBusFault;
  // SA_NODEFER: the handler leaves by siglongjmp without restoring the signal
  // mask, so SIGBUS must not be blocked while it runs.
  Action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGBUS, &Action, &PreviousAction);
}

}  // namespace

bool OSCopyGuarded(void* To, const void* From, std::size_t Count) {
  // A static's own first-use guard: once installed, a copy pays one test
  // of a flag for it.
  static const bool Installed = (InstallHandler(), true);
  (void)Installed;
  TGuardedCopy Copy;
  Copy.From = static_cast<const char*>(From);
  Copy.Count = Count;
  // No signal mask saved or restored: a system call per copy is what the
  // view saves.
  if (sigsetjmp(Copy.Resume, 0) != 0) {
    // Back from a fault. SA_NODEFER keeps SIGBUS unblocked in the handler,
    // but a runtime that wraps handlers (the thread sanitizer's) blocks it
    // all the same, and the jump restored no mask: unblocked here, on the
    // fault's road alone, or the thread's next fault would end the process.
    sigset_t Bus;
    sigemptyset(&Bus);
    sigaddset(&Bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &Bus, nullptr);
    return false;
  }
  CurrentCopy = &Copy;
  // The copy must neither start before the jump point is published nor end
  // after it is withdrawn.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(To, From, Count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  CurrentCopy = nullptr;
  return true;
}

}  // namespace vorlex
