// A failing upgrade leaves the old table whole and upgradable: failures
// while the files are converted and at each rename of the swap.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/cursor/tableheaders/legacy_data_header.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/storage/blobfile/blob_file.h"
#include "tests/engine/cursor/upgrade/upgrade_fixture.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Whether two paths lie on one file system.
bool SameDevice(const std::string& A, const std::string& B) {
  struct stat First {
  }, Second{};
  return ::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0 &&
         First.st_dev == Second.st_dev;
}

class UpgradeFailureTest : public UpgradeTest {
 protected:
  void WriteSample() { WriteOldTable(Root(), {.Version = 4, .Records = SampleOldRecords()}); }
  // After a failure: every file as before, then a clean upgrade.
  void ExpectWholeAndUpgradable(const std::map<std::string, std::vector<char>>& Before) {
    EXPECT_EQ(AllFiles(), Before);
    Upgrade();
    EXPECT_EQ(Records(), Expected(SampleOldRecords()));
    EXPECT_TRUE(Verifies());
  }
};

TEST_F(UpgradeFailureTest, AFailureAtAnyStepOfTheSwapLeavesTheOldOrTheNewTableWhole) {
  // Whichever create, rename or delete fails, or look at whether the folder
  // takes entries refuses, that one alone or every one from it on (a folder
  // turned read-only on the way): a reported failure
  // leaves the old table's files as they were once the table is used
  // again, a success the upgraded table; and nothing is left of the failed
  // one but the kept old files.
  std::map<std::string, std::vector<char>> Before;
  const std::set<std::string> Kept = {FileOf("Old", ".dat"), FileOf("Old", ".idx"),
                                      FileOf("Old", ".blb"), FileOf("Old", ".dup"),
                                      FileOf("Old", ".iup"), FileOf("Old", ".bup")};
  const auto ExpectUpgradedAndNothingElse = [&] {
    EXPECT_EQ(Records(), Expected(SampleOldRecords()));
    EXPECT_TRUE(Verifies());
    for (const auto& [Name, Data] : AllFiles()) EXPECT_EQ(Kept.count(Name), 1u) << Name;
  };
  for (const char* Failing :
       {"OSFileCreate", "OSFileRename", "OSFileDelete", "OSFolderTakesEntries"}) {
    for (const bool FromThenOn : {false, true}) {
      SweepFailures(
          {.Operation = Failing, .FromThenOn = FromThenOn},
          [&] {
            for (const auto& [Name, Data] : AllFiles()) std::filesystem::remove(Name);
            WriteSample();
            Before = AllFiles();
          },
          [&] { return ErrorCodeOf([&] { Upgrade(); }) != 0; },
          [&](bool Failed) {
            if (Failed) {
              // Once the table is used again (its files asked for), they are
              // the old ones, and nothing else is left.
              Database->FinishTableSwap("Old");
              EXPECT_EQ(AllFiles(), Before);
              Upgrade();
            }
            ExpectUpgradedAndNothingElse();
          });
    }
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

TEST_F(UpgradeFailureTest, TemporariesOnAnotherDeviceFailCleanlyUnlessMadeInTheDatabase) {
  TempDir Elsewhere(TTempPlace::Tmpfs);
  if (Elsewhere.Path().empty() || SameDevice(Elsewhere.Path(), Path()))
    GTEST_SKIP() << "no file system apart from the database's";
  WriteSample();
  Session->SetPrivateDirectory(Elsewhere.Path() + "/");
  const auto Before = AllFiles();
  // The converted files cannot be renamed into the table's directory.
  EXPECT_EQ(ErrorCodeOf([&] { Upgrade(); }), VORLEX_OSENOTSAM);
  EXPECT_EQ(AllFiles(), Before);
  // Nothing is left there but the work area's lock file.
  const auto Leftovers = [&] {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Elsewhere.Path()))
      if (Entry.path().filename() != TestLockFileName) Names.push_back(Entry.path().string());
    return Names;
  };
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  Engine->Engine().MutableTableSettings().CreateTempTablesInDatabase = true;
  Upgrade();
  EXPECT_EQ(Records(), Expected(SampleOldRecords()));
  EXPECT_TRUE(Verifies());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(UpgradeFailureTest, AnEncryptedTableWithoutItsPasswordIsRefusedUnchanged) {
  WriteOldTable(Root(), {.Version = 4, .Password = "secret", .Records = SampleOldRecords()});
  const auto Before = AllFiles();
  EXPECT_EQ(ErrorCodeOf([&] { Upgrade(); }), VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(AllFiles(), Before);
}

// A BLOB file whose header counts far more blocks than the file holds (found
// by fuzzing: the upgrade wrote gigabytes of zero blocks) converts only the
// blocks that are there, and quickly.
TEST_F(UpgradeFailureTest, ABlobBlockCountPastTheFileConvertsOnlyTheBlocksItHolds) {
  const std::string Blobs = FileOf("Old", ".blb");
  for (const std::uint8_t Version : {2, 4, 5}) {
    for (const std::uint32_t Count : {0x7FFFFFFFu, 0x00100000u, 0x80000000u}) {
      SCOPED_TRACE(std::to_string(Version) + " " + std::to_string(Count));
      WriteOldTable(Root(), {.Version = Version, .Records = SampleOldRecords()});
      std::vector<char> Image = Bytes(Blobs);
      ASSERT_GT(Image.size(), std::size_t{LegacyBlobNextBufferOffset + 4});
      std::memcpy(Image.data() + LegacyBlobNextBufferOffset, &Count, 4);
      WriteBytes(Blobs, Image);
      const auto Size = std::filesystem::file_size(Blobs);
      ErrorCodeOf([&] { Upgrade(); });
      EXPECT_LE(std::filesystem::file_size(Blobs), 2 * Size + 4096);
    }
  }
}

// A data header whose BLOB block size no BLOB file may have (found by
// fuzzing: the conversion asked for 80 GB, and a size near the largest
// integer overflowed where it was rounded) is a damaged header, refused
// before anything is converted.
TEST_F(UpgradeFailureTest, ABlobBlockSizePastTheLargestIsADamagedHeader) {
  const std::string Data = FileOf("Old", ".dat");
  for (const std::uint8_t Version : {2, 4, 5}) {
    for (const std::int32_t Size : {0x4FF80068, 0x7FFFFFFF, 0x7FFFFFFA, MaxBlobBlockSize + 1}) {
      SCOPED_TRACE(std::to_string(Version) + " " + std::to_string(Size));
      WriteOldTable(Root(), {.Version = Version, .Records = SampleOldRecords()});
      std::vector<char> Image = Bytes(Data);
      std::memcpy(Image.data() + LegacyDataHeaderOffset::BlobBlockSize, &Size, 4);
      WriteBytes(Data, Image);
      const auto Before = AllFiles();
      EXPECT_EQ(ErrorCodeOf([&] { Upgrade(); }), VORLEX_HEADERCORRUPT);
      EXPECT_EQ(AllFiles(), Before);
    }
  }
}

TEST_F(UpgradeFailureTest, GuardsRefuseOpenAndSharedCursors) {
  WriteSample();
  TDataCursor& Shared = NewCursor("Old");
  EXPECT_EQ(ErrorCodeOf([&] { TTableUpgrade(Shared).UpgradeTable({}); }), VORLEX_NEEDEXCLACCESS);
}

}  // namespace
}  // namespace vorlex::testing
