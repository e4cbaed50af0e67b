// The long runs of the fault suite: many random kills among running
// writers, and many increments of many writers. Each run draws a new seed
// and prints it, so a failure can be run again with VORLEX_SOAK_SEED.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/faults/random_kills.h"

namespace vorlex::faults {
namespace {

int Rounds() {
  const char* Text = std::getenv("VORLEX_SOAK_ROUNDS");
  return Text != nullptr ? std::atoi(Text) : 300;
}

unsigned Seed() {
  const char* Text = std::getenv("VORLEX_SOAK_SEED");
  return Text != nullptr
             ? static_cast<unsigned>(std::atol(Text))
             : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST_F(RandomKillTest, ManyRandomKills) {
  const unsigned Drawn = Seed();
  RecordProperty("seed", std::to_string(Drawn));
  SCOPED_TRACE("VORLEX_SOAK_SEED=" + std::to_string(Drawn));
  KillAtRandom(Rounds(), Drawn);
}

TEST_F(FaultTest, ManyIncrementsOfEightWriters) {
  const int Increments = Rounds() * 2;
  std::vector<std::unique_ptr<TWriter>> Writers;
  for (int p = 0; p < 8; ++p)
    Writers.push_back(
        std::make_unique<TWriter>(Path(), "counter",
                                  std::vector<std::string>{"count=" + std::to_string(Increments),
                                                           "strict=" + std::to_string(p % 2),
                                                           p % 3 == 0   ? "tx=none"
                                                           : p % 3 == 1 ? "tx=table"
                                                                        : "tx=database"}));
  TReported Reported;
  for (auto& Writer : Writers) {
    EXPECT_EQ(Writer->Wait(), 0);
    Reported.Add(Writer->Lines);
  }
  EXPECT_EQ(Reported.Increments, 8 * Increments);
  EXPECT_EQ(Check().Counter, 8 * Increments);
}

}  // namespace
}  // namespace vorlex::faults
