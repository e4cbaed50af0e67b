#include "engine/foundation/os/os_termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <mutex>

namespace vorlex {

int OSTerminationRequestDescriptor() {
  static std::once_flag Once;
  static int Descriptor = -1;
  std::call_once(Once, [] {
    sigset_t Signals;
    sigemptyset(&Signals);
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
      // A signal ignored when the process started (SIGHUP under nohup)
      // stays ignored: read from the descriptor it would end the process
      // all the same.
      struct sigaction Current {};
      if (::sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN) continue;
      sigaddset(&Signals, Signal);
    }
    if (pthread_sigmask(SIG_BLOCK, &Signals, nullptr) != 0) return;
    Descriptor = signalfd(-1, &Signals, SFD_NONBLOCK | SFD_CLOEXEC);
  });
  return Descriptor;
}

int OSTakeTerminationRequest(int Descriptor) {
  int Signal = 0;
  signalfd_siginfo Info{};
  while (read(Descriptor, &Info, sizeof Info) == static_cast<ssize_t>(sizeof Info))
    Signal = static_cast<int>(Info.ssi_signo);
  return Signal;
}

void OSIgnoreBrokenPipes() {
  struct sigaction Action {};
  Action.sa_handler = SIG_IGN;
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGPIPE, &Action, nullptr);
}

}  // namespace vorlex
