// A repair that rebuilds every index of the posts table, in a writer
// process that ends at once at each step of the repair in turn: at each
// step of its journaled writing (a journal write, a table write or cut, the
// commit), after each write it makes, and in the middle of each write.
// After every run a fresh opener finds the table verifying with every post
// (the old table or the repaired one, which hold the same posts), and no
// journal left behind. With a data file cut inside a record slot, which the
// repair's header check cuts back to whole slots, a fresh opener finds the
// damaged files as they were or the repaired table.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "engine/cursor/repair/table_repair.h"
#include "engine/storage/journal/journal_format.h"
#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

enum class TRepairStop { AtStep, AfterWrite, InsideWrite };

// A table of posts over several blocks of each file, some of them BLOB
// chains, saved for many runs.
class RepairRuns : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    ASSERT_EQ(RunWriter(Path(), "posts", {"count=12", "id=9"}), 0);
    Before = Check();
    ASSERT_TRUE(Before.Sound);
    ASSERT_GE(Before.Posts.size(), 8u);
    SaveFiles();
  }

  TFound Before;
};

class RepairKillTest : public RepairRuns, public ::testing::WithParamInterface<TRepairStop> {};
class RepairFailureTest : public RepairRuns {};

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

// Each write of the repair in turn fails (EIO), and every write after it: the
// repair reports the failure or completes, and the table verifies with every
// post either way.
TEST_F(RepairFailureTest, AFailedWriteLeavesAWholeTable) {
  int Failed = 0;
  for (int Call = 1; Call < 200; ++Call) {
    SCOPED_TRACE("call " + std::to_string(Call));
    RestoreFiles();
    TWriter Writer(Path(), "repair",
                   {"fail=OSFileWrite:" + std::to_string(Call) + ":" + std::to_string(EIO),
                    "count=1", "at=1"});
    ASSERT_EQ(Writer.Wait(), 0);
    const bool Repaired =
        std::find(Writer.Lines.begin(), Writer.Lines.end(), "repaired") != Writer.Lines.end();
    TFound Found;
    EXPECT_NO_THROW(Found = Check());
    EXPECT_TRUE(Found.Sound);
    EXPECT_EQ(Found.Posts, Before.Posts);
    if (HasFailure()) return;
    if (Repaired) break;
    ++Failed;
  }
  EXPECT_GE(Failed, 2) << "the repair made writes";
}

class DamagedRepairKillTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    ASSERT_EQ(RunWriter(Path(), "posts", {"count=12", "id=9"}), 0);
    Before = Check();
    ASSERT_TRUE(Before.Sound);
    std::uint16_t RecordSize = 0;
    {
      TChecking Checking(Path());
      auto Cursor = OpenFaultCursor(Checking.Database, PostsTable);
      RecordSize = Cursor->GetTable()->GetRecordSize();
    }
    const std::string Data = Path() + PostsTable + ".dat";
    std::filesystem::resize_file(Data, std::filesystem::file_size(Data) - RecordSize / 2);
    Damaged = TableFiles();
    SaveFiles();
  }

  // An engine of the test's own over the directory.
  struct TChecking {
    explicit TChecking(const std::string& Path)
        : Session(&Init(Engine)), Database(&Session, "Check", Path) {}
    static TDataEngine& Init(TScopedDataEngine& Scoped) {
      Scoped.Engine().Initialize("vorlex.lck");
      return Scoped.Engine();
    }
    TScopedDataEngine Engine;
    TDataSession Session;
    TDataDirectory Database;
  };

  std::map<std::string, std::string> TableFiles() const {
    std::map<std::string, std::string> Files;
    for (const char* Extension : {".dat", ".idx", ".blb"})
      Files[Extension] = testing::ReadText(Path() + PostsTable + Extension);
    return Files;
  }

  TFound Before;
  std::map<std::string, std::string> Damaged;
};

TEST_F(DamagedRepairKillTest, AKilledRepairLeavesTheDamagedFilesOrTheRepairedTable) {
  int Killed = 0;
  for (int Step = 1; Step < 300; ++Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    RestoreFiles();
    TWriter Writer(Path(), "repair", {"step=" + std::to_string(Step), "count=1", "at=1"});
    const int Status = Writer.Wait();
    ASSERT_TRUE(Status == 0 || Status == 128) << Status;
    bool Sound = false;
    std::size_t Posts = 0;
    {
      // The verify opens the table as any opener does, rolling back what a
      // killed repair left.
      TChecking Checking(Path());
      TDataCursor Cursor(&Checking.Database, false);
      Cursor.SetTableName(PostsTable);
      Cursor.Flags().Exclusive = true;
      EXPECT_NO_THROW(Sound = TTableRepair(Cursor).RepairTable(TRepairOptions{}));
      if (Sound) Posts = TChecker::Posts(Checking.Database).size();
    }
    EXPECT_TRUE(Sound || TableFiles() == Damaged) << "neither the old files nor a repaired table";
    if (Sound) {
      EXPECT_EQ(Posts + 1, Before.Posts.size()) << "the post of the cut slot goes";
    }
    EXPECT_FALSE(std::filesystem::exists(Path() + "posts" + JournalExtension))
        << "a journal was left";
    if (HasFailure()) return;
    if (Status == 0) {
      EXPECT_TRUE(Sound);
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
