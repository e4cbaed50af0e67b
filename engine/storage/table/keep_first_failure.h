// Runs the steps of a release or close road one after another, keeping the
// first failure instead of raising it, so that every later step still runs;
// the caller raises what was kept once all steps are done.
#pragma once

#include <exception>

namespace vorlex {

template <class TStep>
void KeepFirstFailure(std::exception_ptr& First, TStep&& Step) {
  try {
    Step();
  } catch (...) {
    if (!First) First = std::current_exception();
  }
}

}  // namespace vorlex
