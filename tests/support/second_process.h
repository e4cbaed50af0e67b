// A real second process for sharing and locking tests: the body runs in a
// forked child, which signals the parent once it holds what the test needs
// and then keeps it until the parent lets it go. Conflicts between processes
// are only believable when a second process really holds the file.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vorlex::testing {

class SecondProcess {
 public:
  // Body runs in the child; its result becomes the child's exit status
  // (true = 0). Inside it, call Ready() when set up, then WaitRelease().
  explicit SecondProcess(const std::function<bool(SecondProcess&)>& Body) {
    // A pipe whose other end has gone must give EPIPE, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe(FToParent) != 0 || ::pipe(FToChild) != 0) return;
    FChild = ::fork();
    if (FChild == 0) {
      ::close(FToParent[0]);
      ::close(FToChild[1]);
      // The child must never return into the test runner, whatever the body
      // does: it would run the remaining tests a second time.
      bool ok = false;
      try {
        ok = Body(*this);
      } catch (...) {
      }
      ::_exit(ok ? 0 : 1);
    }
    ::close(FToParent[1]);
    ::close(FToChild[0]);
  }
  SecondProcess(const SecondProcess&) = delete;
  SecondProcess& operator=(const SecondProcess&) = delete;
  ~SecondProcess() {
    if (FChild > 0 && !FFinished) Finish();
  }

  // Child side.
  void Ready() {
    char c = 'r';
    (void)!::write(FToParent[1], &c, 1);
  }
  void WaitRelease() {
    char c;
    (void)!::read(FToChild[0], &c, 1);
  }

  // Parent side: true once the child reported ready (false when it ended
  // before doing so).
  bool WaitReady() {
    char c;
    return ::read(FToParent[0], &c, 1) == 1;
  }
  // Ends the child at once, as a crash would (it holds what it held until
  // the system takes it back); Finish then reaps it.
  void Kill() {
    if (FChild > 0 && !FFinished) ::kill(FChild, SIGKILL);
  }
  // Lets the child go and returns its exit status (0 = the body succeeded).
  int Finish() {
    FFinished = true;
    // Closing the pipe is the release: the child's read sees its end. (A
    // write could meet a child that has exited already and raise SIGPIPE.)
    ::close(FToChild[1]);
    ::close(FToParent[0]);
    int status = 0;
    if (::waitpid(FChild, &status, 0) != FChild) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  int FToParent[2] = {-1, -1};
  int FToChild[2] = {-1, -1};
  pid_t FChild = -1;
  bool FFinished = false;
};

// Runs Body in a child process to completion and answers its result: a
// one-shot question asked from another process ("can you lock this?").
inline bool InOtherProcess(const std::function<bool()>& Body) {
  SecondProcess child([&](SecondProcess&) { return Body(); });
  return child.Finish() == 0;
}

}  // namespace vorlex::testing
