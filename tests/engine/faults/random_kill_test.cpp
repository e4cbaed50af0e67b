// Random kills among running writers, a few rounds (see random_kills.h).
#include "tests/engine/faults/random_kills.h"

namespace vorlex::faults {
namespace {

TEST_F(RandomKillTest, KilledWritersLoseNothingReportedAndStopNoOne) {
  KillAtRandom(8, 20261213);
}

}  // namespace
}  // namespace vorlex::faults
