// A failed invariant stops the process with the invariant's words, the
// condition and the place; one that holds costs nothing but its test.
#include <gtest/gtest.h>

#include "engine/foundation/os/invariant.h"
#include "tests/support/invariant_death.h"

namespace vorlex::testing {
namespace {

int Evaluations = 0;
bool Counted(bool Value) {
  ++Evaluations;
  return Value;
}

TEST(InvariantTest, AHoldingInvariantEvaluatesItsConditionOnceAndGoesOn) {
  Evaluations = 0;
  VORLEX_ASSERT(Counted(true), "a counted condition holds");
  EXPECT_EQ(Evaluations, VORLEX_ASSERTS_ON ? 1 : 0);
}

TEST(InvariantTest, ABrokenInvariantNamesItselfItsConditionAndItsPlaceAndAborts) {
  const int Slot = 7;
  EXPECT_INVARIANT_FAILURE(
      VORLEX_ASSERT(Slot < 5, "a slot lies on its page"),
      "a slot lies on its page \\(Slot < 5\\) at .*invariant_test\\.cpp:[0-9]+");
}

}  // namespace
}  // namespace vorlex::testing
