// What the benchmark process spent on the operating system and the heap, so
// that a row can report, per row and for both sides alike, the system calls,
// the read and write calls and the bytes handed to write calls. The figures
// are the kernel's own: its per-process I/O counters, and the system-call
// entry tracepoint counted for this thread (when the kernel lets this
// process open it).
//
// The I/O counters are kept by the kernel whether read or not, so they are
// read around the timed part itself. Counting the tracepoint slows every
// system call of the thread, so it runs only around an untimed pass that
// repeats the timed work (TSystemCallCount); the timed part never pays for
// it. The costs of reading the counters themselves are measured once and
// taken off.
#pragma once

#include <cstdint>

namespace vorlex::sidebyside {

struct TProcessCosts {
  std::uint64_t Allocations = 0;
  std::uint64_t ReadCalls = 0;     // read calls of every kind
  std::uint64_t WriteCalls = 0;    // write calls of every kind
  std::uint64_t WrittenBytes = 0;  // bytes handed to write calls
};

// The process's figures now.
TProcessCosts ProcessCostsNow();

// What the process spent from Before to After, less the cost of taking the
// two snapshots.
TProcessCosts CostsBetween(const TProcessCosts& Before, const TProcessCosts& After);

// Adds a part's costs to a row's total.
TProcessCosts& operator+=(TProcessCosts& Total, const TProcessCosts& Part);

// Counts this thread's system calls from Start to Stop, for an untimed
// counting pass.
class TSystemCallCount {
 public:
  // Whether the kernel granted the counter (when not, nothing is counted).
  static bool Available();
  void Start();
  // Adds the calls since Start to the total.
  void Stop();
  std::uint64_t Total() const { return FTotal; }

 private:
  std::uint64_t FTotal = 0;
};

}  // namespace vorlex::sidebyside
