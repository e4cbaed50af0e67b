// A repair that rebuilds every index of the posts table, in a writer
// process that ends at once at each step of the repair in turn: at each
// step of its journaled writing (a journal write, a table write or cut, the
// commit), after each write it makes, and in the middle of each write.
// After every run a fresh opener finds the table verifying with every post
// (the old table or the repaired one, which hold the same posts), and no
// journal left behind.
#include <algorithm>
#include <filesystem>

#include "engine/storage/journal/journal_format.h"
#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

enum class TRepairStop { AtStep, AfterWrite, InsideWrite };

class RepairKillTest : public FaultTest, public ::testing::WithParamInterface<TRepairStop> {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    // Posts over several blocks of each file, some of them BLOB chains.
    ASSERT_EQ(RunWriter(Path(), "posts", {"count=12", "id=9"}), 0);
    Before = Check();
    ASSERT_TRUE(Before.Sound);
    ASSERT_GE(Before.Posts.size(), 8u);
    SaveFiles();
  }

  TFound Before;
};

TEST_P(RepairKillTest, EveryMomentOfARepairLeavesAWholeTable) {
  int Killed = 0;
  for (int Step = 1; Step < 300; ++Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    RestoreFiles();
    std::string Arming;
    if (GetParam() == TRepairStop::AtStep)
      Arming = "step=" + std::to_string(Step);
    else if (GetParam() == TRepairStop::AfterWrite)
      Arming = "end-after=" + std::to_string(Step);
    else
      Arming = "cut=" + std::to_string(Step) + ":" + std::to_string(Step % 5 * 23 + 1);
    TWriter Writer(Path(), "repair", {Arming, "count=1", "at=1"});
    const int Status = Writer.Wait();
    ASSERT_TRUE(Status == 0 || Status == 128) << Status;
    TFound Found;
    EXPECT_NO_THROW(Found = Check());
    EXPECT_TRUE(Found.Sound);
    EXPECT_EQ(Found.Posts, Before.Posts);
    EXPECT_FALSE(std::filesystem::exists(Path() + "posts" + JournalExtension))
        << "a journal was left";
    if (HasFailure()) return;
    if (Status == 0) {
      EXPECT_NE(std::find(Writer.Lines.begin(), Writer.Lines.end(), "repaired"),
                Writer.Lines.end());
      break;
    }
    ++Killed;
  }
  EXPECT_GE(Killed, 4) << "the repair took steps";
}

INSTANTIATE_TEST_SUITE_P(Repairs, RepairKillTest,
                         ::testing::Values(TRepairStop::AtStep, TRepairStop::AfterWrite,
                                           TRepairStop::InsideWrite),
                         [](const auto& Info) {
                           return std::string(Info.param == TRepairStop::AtStep ? "AtStep"
                                              : Info.param == TRepairStop::AfterWrite
                                                  ? "AfterWrite"
                                                  : "InsideWrite");
                         });

}  // namespace
}  // namespace vorlex::faults
