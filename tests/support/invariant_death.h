// Death tests of the engine's checked invariants (VORLEX_ASSERT): the
// statement, run on a deliberately broken state in a child process, must
// stop it with the invariant's own words. Builds that compile the checks
// out skip such a test. The child is started afresh ("threadsafe"), as the
// sanitizers' threads and the engine's timers make a forked copy unsafe.
#pragma once

#include <gtest/gtest.h>

#include "engine/foundation/os/invariant.h"

#if VORLEX_ASSERTS_ON
#define EXPECT_INVARIANT_FAILURE(Statement, Invariant)              \
  do {                                                              \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                 \
    EXPECT_DEATH(Statement, "VORLEX invariant failed: " Invariant); \
  } while (false)
#else
#define EXPECT_INVARIANT_FAILURE(Statement, Invariant) \
  GTEST_SKIP() << "invariant checks are compiled out of this build"
#endif
