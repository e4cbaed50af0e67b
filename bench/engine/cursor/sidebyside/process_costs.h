// What the benchmark process spent on the operating system and the heap,
// read before and after a timed part so that a row can report, per row and
// for both sides alike, the system calls, the read and write calls and the
// bytes handed to write calls. The figures are the kernel's own: the
// system-call entry tracepoint counted for this thread (when the kernel lets
// this process open it) and the per-process I/O counters. A snapshot's own
// calls are measured once and taken off every difference.
#pragma once

#include <cstdint>

namespace vorlex::sidebyside {

struct TProcessCosts {
  std::uint64_t Allocations = 0;
  std::uint64_t SystemCalls = 0;   // all system calls (0 when they cannot be counted)
  std::uint64_t ReadCalls = 0;     // read calls of every kind
  std::uint64_t WriteCalls = 0;    // write calls of every kind
  std::uint64_t WrittenBytes = 0;  // bytes handed to write calls
};

// The process's figures now.
TProcessCosts ProcessCostsNow();

// Whether SystemCalls counts anything (the kernel granted the counter).
bool SystemCallsCounted();

// What the process spent from Before to After, less the cost of taking the
// two snapshots.
TProcessCosts CostsBetween(const TProcessCosts& Before, const TProcessCosts& After);

// Adds a part's costs to a row's total.
TProcessCosts& operator+=(TProcessCosts& Total, const TProcessCosts& Part);

}  // namespace vorlex::sidebyside
