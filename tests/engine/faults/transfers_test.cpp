// Amounts move between accounts while auditors sum them, each a process of
// its own. Under transactions over the whole database (one transaction takes
// from table A and gives to table B) an auditor holding both tables' read
// locks always finds the grand total; under transactions restricted to one
// table (each moves within its table) it finds each table's own total.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

class TransfersTest : public FaultTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TransfersTest, AuditorsAlwaysSeeTheTotalsTheTransactionsKeep) {
  const std::string Tx = std::string("tx=") + GetParam();
  constexpr int Writers = 3, Auditors = 2, Transfers = 30;
  std::vector<std::unique_ptr<TWriter>> Auditing;
  for (int a = 0; a < Auditors; ++a) {
    Auditing.push_back(
        std::make_unique<TWriter>(Path(), "audit", std::vector<std::string>{Tx, "millis=120000"}));
    ASSERT_TRUE(Auditing.back()->WaitFor("ready"));
  }
  std::vector<std::unique_ptr<TWriter>> Moving;
  for (int w = 0; w < Writers; ++w)
    Moving.push_back(
        std::make_unique<TWriter>(Path(), "transfers",
                                  std::vector<std::string>{Tx, "id=" + std::to_string(w + 1),
                                                           "count=" + std::to_string(Transfers)}));
  TReported Reported;
  for (auto& Writer : Moving) {
    EXPECT_EQ(Writer->Wait(), 0);
    Reported.Add(Writer->Lines);
  }
  EXPECT_EQ(Reported.Transfers, Writers * Transfers);
  // The auditors ran beside every transfer; told to stop, they report how
  // many rounds they made and how many found a wrong total.
  std::ofstream(Path() + StopAuditFile).put('x');
  for (auto& Auditor : Auditing) {
    EXPECT_EQ(Auditor->Wait(), 0);
    int Rounds = 0, Bad = -1;
    for (const std::string& Line : Auditor->Lines) {
      EXPECT_EQ(Line.rfind("bad", 0), std::string::npos) << "an auditor saw " << Line;
      std::sscanf(Line.c_str(), "audit %d %d", &Rounds, &Bad);
    }
    EXPECT_GT(Rounds, 0);
    EXPECT_EQ(Bad, 0);
  }
  const TFound Found = Check();
  EXPECT_TRUE(Found.Sound);
  EXPECT_EQ(Found.TotalA + Found.TotalB, 2 * AccountCount * StartAmount);
  if (std::string(GetParam()) == "table") {
    EXPECT_EQ(Found.TotalA, AccountCount * StartAmount);
    EXPECT_EQ(Found.TotalB, AccountCount * StartAmount);
  } else {
    EXPECT_NE(Found.TotalA, AccountCount * StartAmount) << "amounts did move between tables";
  }
}

INSTANTIATE_TEST_SUITE_P(Transactions, TransfersTest, ::testing::Values("database", "table"));

}  // namespace
}  // namespace vorlex::faults
