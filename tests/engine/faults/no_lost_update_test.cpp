// Many writers add one to the same counter at once, each a process of its
// own (or two sessions of one process on two threads), under the table
// write lock or inside transactions, with and without strict change
// detection: not one increment may be lost, so the counter ends at exactly
// the number of increments reported.
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

struct TCounterCase {
  int Processes;
  int Sessions;  // per process
  bool Strict;
  const char* Tx;
};

void PrintTo(const TCounterCase& Case, std::ostream* Out) {
  *Out << Case.Processes << " processes x " << Case.Sessions << " sessions, strict " << Case.Strict
       << ", tx " << Case.Tx;
}

class NoLostUpdateTest : public FaultTest, public ::testing::WithParamInterface<TCounterCase> {};

TEST_P(NoLostUpdateTest, TheCounterEndsAtTheIncrementsMade) {
  const TCounterCase& Case = GetParam();
  constexpr int Increments = 20;
  std::vector<std::unique_ptr<TWriter>> Writers;
  for (int p = 0; p < Case.Processes; ++p)
    Writers.push_back(std::make_unique<TWriter>(
        Path(), "counter",
        std::vector<std::string>{
            "count=" + std::to_string(Increments), "sessions=" + std::to_string(Case.Sessions),
            std::string("strict=") + (Case.Strict ? "1" : "0"), std::string("tx=") + Case.Tx}));
  TReported Reported;
  for (auto& Writer : Writers) {
    EXPECT_EQ(Writer->Wait(), 0);
    Reported.Add(Writer->Lines);
  }
  const int Expected = Case.Processes * Case.Sessions * Increments;
  EXPECT_EQ(Reported.Increments, Expected);
  EXPECT_EQ(Reported.LastValue, Expected) << "each increment saw every one before it";
  const TFound Found = Check();
  EXPECT_TRUE(Found.Sound);
  EXPECT_EQ(Found.Counter, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, NoLostUpdateTest,
    ::testing::Values(TCounterCase{2, 1, false, "none"}, TCounterCase{2, 1, true, "table"},
                      TCounterCase{4, 1, false, "database"}, TCounterCase{4, 1, true, "none"},
                      TCounterCase{8, 1, false, "table"}, TCounterCase{8, 1, true, "database"},
                      TCounterCase{1, 2, false, "none"}, TCounterCase{1, 2, true, "table"},
                      TCounterCase{2, 2, false, "database"}));

}  // namespace
}  // namespace vorlex::faults
