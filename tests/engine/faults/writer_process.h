// Writer programs seen from the process that starts them (tests and
// benchmarks alike): started by spawn, their report lines read from
// a pipe, killed with kill -9 at any moment, and their reports taken apart.
// The program's path comes from VORLEX_FAULT_WRITER, set by the build.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlex::faults {

// A running writer program. Its reports come through a pipe; the process is
// killed and reaped when the object goes, whatever state it is in.
class TWriter {
 public:
  TWriter(const std::string& Directory, const std::string& Task,
          const std::vector<std::string>& Options) {
    ::signal(SIGPIPE, SIG_IGN);
    // Both ends close on exec: the writer keeps only the copy of the write
    // end that becomes its standard output.
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0) return;
    std::vector<std::string> Words = {VORLEX_FAULT_WRITER, Directory, Task};
    Words.insert(Words.end(), Options.begin(), Options.end());
    std::vector<char*> Arguments;
    for (std::string& Word : Words) Arguments.push_back(Word.data());
    Arguments.push_back(nullptr);
    // A spawn, not a fork: the child runs in the parent's memory until the
    // exec, so the page tables of a large sanitized test process are not
    // copied for every writer started (hundreds in one test).
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    pid_t Pid = -1;
    if (::posix_spawn(&Pid, Arguments[0], &Actions, nullptr, Arguments.data(), environ) == 0)
      FPid = Pid;
    ::posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    FReports = ::fdopen(Pipe[0], "r");
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;
  ~TWriter() {
    if (FPid > 0 && FStatus < 0) {
      Kill();
      Wait();
    }
    if (FReports != nullptr) std::fclose(FReports);
  }

  // The next report, or nothing once the writer has gone.
  std::optional<std::string> Next() {
    if (FReports == nullptr) return std::nullopt;
    char Line[256];
    if (std::fgets(Line, sizeof Line, FReports) == nullptr) return std::nullopt;
    std::string Text = Line;
    if (!Text.empty() && Text.back() == '\n') Text.pop_back();
    Lines.push_back(Text);
    FReportCount.fetch_add(1);
    return Text;
  }
  // Reads reports until one equals Wanted (false: the writer went first).
  bool WaitFor(const std::string& Wanted) {
    for (;;) {
      const auto Line = Next();
      if (!Line) return false;
      if (*Line == Wanted) return true;
    }
  }
  // Waits for the writer's end and answers every report it made.
  std::vector<std::string> WaitLines() {
    Wait();
    return Lines;
  }
  // Reports read so far; safe to ask while another thread reads them.
  int ReportCount() const { return FReportCount.load(); }
  // Safe while another thread waits for the writer: the process is reaped
  // only under the same lock, so a number already given to another
  // process is never signalled.
  void Kill() {
    std::lock_guard<std::mutex> Hold(FReaping);
    if (FPid > 0 && FStatus.load() < 0) ::kill(FPid, SIGKILL);
  }
  // Reads what is left of the reports and reaps the process: its exit code,
  // or 128 when a signal ended it.
  int Wait() {
    while (Next()) {
    }
    if (FStatus.load() >= 0 || FPid <= 0) return FStatus.load();
    // Waits for the end without reaping, then reaps under the lock Kill
    // takes: until then the number stays this writer's.
    siginfo_t Ended{};
    if (::waitid(P_PID, static_cast<id_t>(FPid), &Ended, WEXITED | WNOWAIT) != 0)
      return FStatus = -2;
    std::lock_guard<std::mutex> Hold(FReaping);
    int Status = 0;
    if (::waitpid(FPid, &Status, 0) != FPid) return FStatus = -2;
    FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128;
    return FStatus.load();
  }

  std::vector<std::string> Lines;

 private:
  pid_t FPid = -1;
  std::atomic<int> FStatus{-1};
  std::mutex FReaping;
  std::FILE* FReports = nullptr;
  std::atomic<int> FReportCount{0};
};

// The reports of writers, taken apart.
struct TReported {
  int Increments = 0;
  std::int32_t LastValue = 0;
  std::vector<long> WaitMicros;                // lock waits of the increments
  std::map<std::int32_t, std::int32_t> Posts;  // code -> version reported last
  int Transfers = 0;
  std::vector<int> Errors;
  bool Done = false;

  void Add(const std::vector<std::string>& Lines) {
    for (const std::string& Line : Lines) {
      int A = 0, B = 0;
      long Wait = 0;
      if (const int Read = std::sscanf(Line.c_str(), "inc %d %ld", &A, &Wait); Read >= 1) {
        ++Increments;
        LastValue = std::max(LastValue, A);
        if (Read == 2) WaitMicros.push_back(Wait);
      } else if (std::sscanf(Line.c_str(), "post %d %d", &A, &B) == 2) {
        Posts[A] = B;
      } else if (Line == "transfer") {
        ++Transfers;
      } else if (std::sscanf(Line.c_str(), "error %d", &A) == 1) {
        Errors.push_back(A);
      } else if (Line == "done") {
        Done = true;
      }
    }
  }
};

// Runs a writer to its end and answers its exit status and its reports.
inline int RunWriter(const std::string& Directory, const std::string& Task,
                     const std::vector<std::string>& Options, TReported* Reported = nullptr) {
  TWriter Writer(Directory, Task, Options);
  const int Status = Writer.Wait();
  if (Reported != nullptr) Reported->Add(Writer.Lines);
  return Status;
}

}  // namespace vorlex::faults
