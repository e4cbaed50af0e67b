// A failing upgrade leaves the old table whole and upgradable: failures
// while the files are converted and at each rename of the swap.
#include <gtest/gtest.h>

#include "engine/cursor/upgrade/upgrade_swap.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/upgrade/upgrade_fixture.h"

namespace vorlex::testing {
namespace {

// Fails the swap at its Nth rename.
int RenamesLeft = 0;
void FailNthRename(TUpgradeSwapStep) {
  if (--RenamesLeft == 0) throw std::runtime_error("rename refused");
}

class UpgradeFailureTest : public UpgradeTest {
 protected:
  void TearDown() override {
    SetUpgradeSwapHook(nullptr);
    UpgradeTest::TearDown();
  }
  void WriteSample() { WriteOldTable(Root(), {.Version = 4, .Records = SampleOldRecords()}); }
  // After a failure: every file as before, then a clean upgrade.
  void ExpectWholeAndUpgradable(const std::map<std::string, std::vector<char>>& Before) {
    EXPECT_EQ(AllFiles(), Before);
    Upgrade();
    EXPECT_EQ(Records(), Expected(SampleOldRecords()));
    EXPECT_TRUE(Verifies());
  }
};

TEST_F(UpgradeFailureTest, AFailedRenameAtAnyStepOfTheSwapPutsTheOldTableBack) {
  // Three files moved aside, then three moved in.
  for (int Nth = 1; Nth <= 6; ++Nth) {
    SCOPED_TRACE("rename " + std::to_string(Nth));
    for (const auto& [Name, Data] : AllFiles()) std::filesystem::remove(Name);
    WriteSample();
    const auto Before = AllFiles();
    RenamesLeft = Nth;
    SetUpgradeSwapHook(&FailNthRename);
    EXPECT_THROW(Upgrade(), std::runtime_error);
    SetUpgradeSwapHook(nullptr);
    ExpectWholeAndUpgradable(Before);
  }
}

TEST_F(UpgradeFailureTest, AFailureAfterTwoFilesWereConvertedLeavesNoTraceBehind) {
  WriteSample();
  // The BLOB file is missing: the data and index files are converted first.
  const std::vector<char> Blobs = Bytes(FileOf("Old", ".blb"));
  std::filesystem::remove(FileOf("Old", ".blb"));
  const auto Before = AllFiles();
  EXPECT_EQ(ErrorCodeOf([&] { Upgrade(); }), VORLEX_OSENOENT);
  EXPECT_EQ(AllFiles(), Before);
  WriteBytes(FileOf("Old", ".blb"), Blobs);
  Upgrade();
  EXPECT_EQ(Records(), Expected(SampleOldRecords()));
}

TEST_F(UpgradeFailureTest, AnEncryptedTableWithoutItsPasswordIsRefusedUnchanged) {
  WriteOldTable(Root(), {.Version = 4, .Password = "secret", .Records = SampleOldRecords()});
  const auto Before = AllFiles();
  EXPECT_EQ(ErrorCodeOf([&] { Upgrade(); }), VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(AllFiles(), Before);
}

TEST_F(UpgradeFailureTest, GuardsRefuseOpenAndSharedCursors) {
  WriteSample();
  TDataCursor& Shared = NewCursor("Old");
  EXPECT_EQ(ErrorCodeOf([&] { Shared.UpgradeTable({}); }), VORLEX_NEEDEXCLACCESS);
}

}  // namespace
}  // namespace vorlex::testing
