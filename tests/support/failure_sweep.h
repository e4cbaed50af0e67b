// A sweep of injected failures over one run of an operation: the run is made
// once with the operation armed past any call, to count the calls it makes,
// then once for each of them failing in turn (that call alone, or every
// call from it on, as a folder that turns read-only on the way fails them
// all). Each failing run starts from what Prepare makes; after it the
// failure is disarmed and Check looks at what the run left.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>

#include "engine/foundation/os/files/failure_injection.h"

namespace vorlex::testing {

struct TFailureSweep {
  // The failure-injection name of the operation that fails ("OSFileRename").
  std::string Operation;
  int Error = EIO;
  // Every call from the failing one on fails, not that one alone.
  bool FromThenOn = false;
};

// Run answers whether it reported a failure; Check gets that answer. The
// count of calls comes from a run of its own, prepared like every other.
inline void SweepFailures(const TFailureSweep& Sweep, const std::function<void()>& Prepare,
                          const std::function<bool()>& Run,
                          const std::function<void(bool Failed)>& Check) {
  int Calls = 0;
  {
    Prepare();
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm(Sweep.Operation, INT_MAX, Sweep.Error);
    Run();
    Calls = OSFailureInjection::CallsSeen(Sweep.Operation);
  }
  Check(false);
  for (int Nth = 1; Nth <= Calls; ++Nth) {
    SCOPED_TRACE(Sweep.Operation + " " + std::to_string(Nth) + " of " + std::to_string(Calls) +
                 (Sweep.FromThenOn ? " and every one after it" : ""));
    Prepare();
    bool Failed = false;
    {
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm(Sweep.Operation, Nth, Sweep.Error,
                              Sweep.FromThenOn ? OSFailureInjection::Always : 1);
      Failed = Run();
    }
    Check(Failed);
  }
}

}  // namespace vorlex::testing
