// Where the locks fall in the lock file, in both file-size modes, as another
// open file description of the lock file sees them.
#include "engine/storage/lockfile/lock_regions.h"
#include "tests/engine/storage/lockfile/lock_file_fixture.h"

namespace vorlex::testing {
namespace {

// The places in the lock file of a 4 GB engine; with large files everything
// moves up by the same amount.
constexpr std::int64_t SmallTransLockOffset = 0xFFFF0000;
constexpr std::int64_t LargeTransLockOffset = 0x7FFFFFFFFFFF0000;

class LockOffsetTest : public LockFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LargeFiles = GetParam();
    LockFileTest::SetUp();
  }
  std::int64_t At(std::int64_t SmallOffset) const {
    return SmallOffset + (LargeFiles ? LargeTransLockOffset - SmallTransLockOffset : 0);
  }
  // Exactly this range is locked: the lock found there and nothing next to it.
  void ExpectLocked(std::int64_t Start, std::int64_t Length) const {
    const TProbedLock Found = ProbeLock(LockFileName(), Start, Length);
    EXPECT_EQ(Found.Start, Start);
    EXPECT_EQ(Found.Length, Length);
    EXPECT_EQ(ProbeLock(LockFileName(), Start - 1, 1).Length, -1);
    EXPECT_EQ(ProbeLock(LockFileName(), Start + Length, 1).Length, -1);
  }
  void ExpectNothingLocked() const {
    EXPECT_EQ(ProbeLock(LockFileName(), At(0xEFFF0000) - 16, 0).Length, -1);
  }
};

TEST_P(LockOffsetTest, SlotFormulasMeetTheDocumentedPlaces) {
  const TDataEngine& E = DataEngine();
  EXPECT_EQ(LockFileRegionStart(E), At(0xFFFF0000));
  EXPECT_EQ(TransLockByte(E, 1), At(0xFFFEFFFF));
  EXPECT_EQ(TransLockByte(E, 4096), At(0xFFFEF000));
  EXPECT_EQ(TableReadRegionStart(E, 1), At(0xFFFDF001));
  EXPECT_EQ(TableWriteRegionStart(E, 4096), At(0xEFFF0000));
  EXPECT_EQ(AllTransLocksStart(E), At(0xFFFEF000));
  EXPECT_EQ(AllTableWriteLocksStart(E), At(0xEFFF0000));
}

TEST_P(LockOffsetTest, EveryLockLiesOnItsBytes) {
  MakeDataFile("first");
  MakeDataFile("second");
  auto Db = OpenDatabase();
  ASSERT_FALSE((*Db)->NoLocking);
  TDataTableLocks* First = (*Db)->Tables[0].get();
  TDataTableLocks* Second = (*Db)->Tables[1].get();
  ExpectNothingLocked();

  (*Db)->WriteLockFile();
  ExpectLocked(At(0xFFFF0000), 65535);
  (*Db)->WriteUnlockFile();

  (*Db)->ReadLockFile();
  const std::int64_t FileByte = At(0xFFFF0000) + (*Db)->LockFileReadOffset - 1;
  ExpectLocked(FileByte, 1);
  EXPECT_LT(FileByte, At(0xFFFF0000) + 65534);
  (*Db)->ReadUnlockFile();

  ASSERT_TRUE(First->ReadLock());
  const std::int64_t ReadByte = At(0xFFFDF001) + First->ReadLockOffset - 1;
  ExpectLocked(ReadByte, 1);
  EXPECT_LT(ReadByte, At(0xFFFDF001) + 65534);
  First->ReadUnlock();

  ASSERT_TRUE(Second->WriteLock(true));
  ExpectLocked(At(0xFFFEFFFE), 1);              // slot 2's transaction byte
  ExpectLocked(At(0xFFFDF001) - 65535, 65535);  // slot 2's region
  Second->WriteUnlock(true);

  ASSERT_TRUE(First->TransLock());
  ExpectLocked(At(0xFFFEFFFF), 1);
  First->TransUnlock();

  (*Db)->TransLockDataDirectory();
  ExpectLocked(At(0xFFFEF000), 4096);
  (*Db)->TransUnlockDataDirectory();

  (*Db)->TransWriteLockDataDirectory();
  ExpectLocked(At(0xEFFF0000), 268431360);
  (*Db)->TransWriteUnlockDataDirectory();

  ExpectNothingLocked();
}

INSTANTIATE_TEST_SUITE_P(FileSizeModes, LockOffsetTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "LargeFiles" : "SmallFiles";
                         });

}  // namespace
}  // namespace vorlex::testing
