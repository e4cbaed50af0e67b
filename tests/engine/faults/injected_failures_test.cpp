// A full disk or an I/O error meets one change of a writer at each of its
// writes in turn (or its flush to disk): the change raises 9218, the writer
// goes on with its next change, nothing of the failed change is ever
// written afterwards, and a fresh opener finds the tables sound with every
// reported change and nothing else.
#include <cerrno>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

struct TFailCase {
  const char* Name;
  const char* Task;
  std::vector<std::string> Options;
  int FailingOperation;  // of four
  const char* Call;
  int Error;
};

void PrintTo(const TFailCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class InjectedFailuresTest : public FaultTest, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(InjectedFailuresTest, TheFailedChangeRaisesAndLeavesNothing) {
  const TFailCase& Case = GetParam();
  TReported Earlier;
  ASSERT_EQ(RunWriter(Path(), "posts", {"count=4", "id=9"}, &Earlier), 0);
  Earlier.Done = false;
  const std::int32_t CounterBefore = Check().Counter;
  SaveFiles();
  int Failed = 0;
  for (int Nth = 1; Nth < 200; ++Nth) {
    SCOPED_TRACE("failing call " + std::to_string(Nth));
    RestoreFiles();
    TReported Reported = Earlier;
    std::vector<std::string> Options = Case.Options;
    Options.push_back("count=4");
    Options.push_back("at=" + std::to_string(Case.FailingOperation));
    Options.push_back(std::string("fail=") + Case.Call + ":" + std::to_string(Nth) + ":" +
                      std::to_string(Case.Error));
    ASSERT_EQ(RunWriter(Path(), Case.Task, Options, &Reported), 0);
    EXPECT_TRUE(Reported.Done) << "the writer went on after the failure";
    const TFound Found = Check();
    EXPECT_TRUE(Found.Sound);
    // Exactly what was reported: the failed change is wholly absent.
    ExpectPostsKept(Found, Reported, 0);
    for (const auto& [Code, Version] : Reported.Posts) {
      if (Found.Posts.count(Code)) {
        EXPECT_EQ(Found.Posts.at(Code), PostOf(Code, Version)) << "post " << Code;
      }
    }
    EXPECT_EQ(Found.Counter, CounterBefore + Reported.Increments);
    EXPECT_EQ(Found.TotalA + Found.TotalB, 2 * AccountCount * StartAmount);
    if (Reported.Errors.empty()) break;  // the change was done before the Nth call came
    ++Failed;
    EXPECT_EQ(Reported.Errors, std::vector<int>{VORLEX_WRITEERR});
    if (HasFailure()) return;
  }
  EXPECT_GE(Failed, 1);
}

const TFailCase FailCases[] = {
    {"AppendOnAFullDisk", "posts", {"id=1"}, 2, "OSFileWrite", ENOSPC},
    {"AppendMeetsAnIOError", "posts", {"id=2"}, 1, "OSFileWrite", EIO},
    {"UpdateOnAFullDisk", "posts", {"id=3"}, 3, "OSFileWrite", ENOSPC},
    {"IncrementOnAFullDisk", "counter", {}, 2, "OSFileWrite", ENOSPC},
    {"CommitOnAFullDisk", "posts", {"id=4", "tx=table"}, 2, "OSFileWrite", ENOSPC},
    {"CommitOfTwoTablesMeetsAnIOError", "transfers", {"tx=database"}, 2, "OSFileWrite", EIO},
    {"RefusedFlushOfACommit", "posts", {"id=5", "tx=table", "force=1"}, 2, "OSFileFlush", EIO},
};

INSTANTIATE_TEST_SUITE_P(Failures, InjectedFailuresTest, ::testing::ValuesIn(FailCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace vorlex::faults
