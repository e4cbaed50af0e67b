// The comparisons that keep the file registry and lock tables ordered.

#include "engine/foundation/files/file_compare.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/foundation/files/base_file.h"
#include "engine/foundation/files/memory_file.h"

namespace vorlex {
namespace {

// Pins the sign of three comparisons: 1, 0 or -1 as the first argument sorts after, level with or
// before the second. A name that is a prefix of the other sorts first. The numeric cases use
// values near the limits of their types.
TEST(FileCompare, FileNamesIgnoreCaseAndSurroundingBlanks) {
  TMemoryFile file(nullptr);
  file.FileName = " data/Activity.dat ";
  EXPECT_EQ(CompareFileNames(&file, "DATA/activity.DAT"), 0);
  EXPECT_EQ(CompareFileNames(&file, "data/activity.dat   "), 0);
  EXPECT_EQ(CompareFileNames(&file, "data/activity.idx"), -1);
  EXPECT_EQ(CompareFileNames(&file, "data/Activitx.dat"), 1);
  EXPECT_EQ(CompareFileNames(&file, "data/Activitz.dat"), -1);
  EXPECT_EQ(CompareFileNames(&file, "data/Activity.da"), 1);
}

TEST(FileCompare, LocksCompareTheirStartSigned) {
  TLockRecord lock{0x7FFFFFFFFFFFFF00LL, 0x7FFFFFFFFFFFFF0FLL, 16};
  EXPECT_EQ(CompareLocks(&lock, 0x7FFFFFFFFFFFFF00LL), 0);
  // Read as unsigned, -1 would be the largest offset and the result would flip to -1.
  EXPECT_EQ(CompareLocks(&lock, -1), 1);
  EXPECT_EQ(CompareLocks(&lock, 0x7FFFFFFFFFFFFFFFLL), -1);
}

TEST(FileCompare, RecordIDsAtTheEndsOfTheirRange) {
  struct Case {
    std::int32_t A, B;
    int Expected;
  };
  // Subtracting cannot replace comparing here: INT32_MAX - INT32_MIN, wrapped to 32 bits, is -1,
  // though the first is greater.
  const Case cases[] = {
      {1, 2, -1}, {7, 7, 0}, {INT32_MAX, INT32_MIN, 1}, {INT32_MIN, 1, -1}, {-1, INT32_MAX, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(CompareRecordIDs(c.A, c.B), c.Expected) << c.A << " " << c.B;
}

}  // namespace
}  // namespace vorlex
