// Wall-clock time of one call, for benchmarks that time two sides of a
// comparison (the engine and a peer) in the same run.
#pragma once

#include <chrono>
#include <utility>

namespace vorlex::testing {

// Seconds Body takes to run.
template <class TBody>
double SecondsOf(TBody&& Body) {
  const auto Start = std::chrono::steady_clock::now();
  std::forward<TBody>(Body)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace vorlex::testing
