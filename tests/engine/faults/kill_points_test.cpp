// A writer ends at once (as kill -9 ends it) after each single write of
// one change in turn, or in the middle of that write: an append of a post
// (record, two indexes, a BLOB chain), its update, an increment, a commit
// over one table and one over two. After each death a fresh opener rolls the
// journal back and finds every table sound without repair, every reported
// change there whole, and the change in flight wholly there or wholly absent.
#include <string>
#include <vector>

#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

enum class TDeath { AfterWrite, InsideWrite };

struct TKillCase {
  const char* Name;
  const char* Task;
  std::vector<std::string> Options;  // the armed operation is the last one
  int Operations;
};

void PrintTo(const TKillCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class KillPointsTest : public FaultTest,
                       public ::testing::WithParamInterface<std::tuple<TKillCase, TDeath>> {
 protected:
  // Runs the case's writer from the saved files, ending it at write Step;
  // answers its exit status (0: the change was done before that write came).
  int RunToDeath(const TKillCase& Case, TDeath Death, int Step, TReported& Reported) {
    std::vector<std::string> Options = Case.Options;
    Options.push_back("count=" + std::to_string(Case.Operations));
    Options.push_back("at=" + std::to_string(Case.Operations));
    if (Death == TDeath::AfterWrite)
      Options.push_back("end-after=" + std::to_string(Step));
    else
      Options.push_back("cut=" + std::to_string(Step) + ":" + std::to_string(Step % 7 * 37 + 1));
    return RunWriter(Path(), Case.Task, Options, &Reported);
  }

  // What must hold after any run, killed or not: sound tables, the reported
  // posts whole, the counter at the reported count or one more, the account
  // totals kept as each kind of transaction keeps them.
  void ExpectConsistent(const TReported& Reported, std::int32_t CounterBefore,
                        const std::string& Where) {
    SCOPED_TRACE(Where);
    const TFound Found = Check();
    EXPECT_TRUE(Found.Sound);
    ExpectPostsKept(Found, Reported, 1);
    EXPECT_GE(Found.Counter, CounterBefore + Reported.Increments);
    EXPECT_LE(Found.Counter, CounterBefore + Reported.Increments + 1);
    EXPECT_EQ(Found.TotalA + Found.TotalB, 2 * AccountCount * StartAmount);
  }
};

TEST_P(KillPointsTest, EveryWriteOfTheChangeIsASafePlaceToDie) {
  const auto& [Case, Death] = GetParam();
  // Something in every table first, so the change meets filled pages.
  TReported Earlier;
  ASSERT_EQ(RunWriter(Path(), "posts", {"count=5", "id=9"}, &Earlier), 0);
  Earlier.Done = false;
  ASSERT_EQ(RunWriter(Path(), "counter", {"count=3"}), 0);
  const std::int32_t CounterBefore = Check().Counter;
  SaveFiles();
  int Killed = 0;
  for (int Step = 1; Step < 300; ++Step) {
    RestoreFiles();
    TReported Reported = Earlier;
    const int Status = RunToDeath(Case, Death, Step, Reported);
    ASSERT_TRUE(Status == 0 || Status == 128) << "step " << Step << ": status " << Status;
    ExpectConsistent(Reported, CounterBefore, "step " + std::to_string(Step));
    if (Status == 0) {
      EXPECT_TRUE(Reported.Done);
      break;
    }
    ++Killed;
    if (HasFailure()) return;
  }
  EXPECT_GE(Killed, 3) << "the change took writes";
}

const TKillCase KillCases[] = {
    {"AppendOfAPost", "posts", {"id=1"}, 1},
    {"UpdateOfAPost", "posts", {"id=2"}, 3},
    {"Increment", "counter", {}, 1},
    {"CommitOfOneTable", "posts", {"id=3", "tx=table"}, 1},
    {"CommitOfTwoTables", "transfers", {"tx=database"}, 1},
    {"CommitsTableByTable", "transfers", {"tx=table"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Changes, KillPointsTest,
                         ::testing::Combine(::testing::ValuesIn(KillCases),
                                            ::testing::Values(TDeath::AfterWrite,
                                                              TDeath::InsideWrite)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) == TDeath::AfterWrite ? "_AfterWrite"
                                                                                 : "_InsideWrite");
                         });

}  // namespace
}  // namespace vorlex::faults
