// Processor time of one call on the calling thread, for benchmarks that time
// the engine beside a peer on a shared, busy machine: the time the thread
// waits for a processor does not count, so the two sides stay comparable
// however loaded the machine is.
#pragma once

#include <time.h>

#include <utility>

namespace vorlex::testing {

// Seconds of processor time the calling thread spends in Body.
template <class TBody>
double ThreadSecondsOf(TBody&& Body) {
  timespec Start{}, End{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Start);
  std::forward<TBody>(Body)();
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &End);
  return double(End.tv_sec - Start.tv_sec) + double(End.tv_nsec - Start.tv_nsec) * 1e-9;
}

}  // namespace vorlex::testing
