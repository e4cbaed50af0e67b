// The failure-injection hook that storage tests use to fail a named OS call.

#include "engine/foundation/os/files/failure_injection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_locks.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;

TEST(FailureInjection, FailsTheNthCallOnlyWithTheChosenError) {
  TempDir dir;
  OSFailureInjection::Scope disarm;
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);
  ASSERT_NE(h, -1);
  OSFailureInjection::Arm("OSFileWrite", 3, ENOSPC);
  EXPECT_EQ(OSFileWrite(h, "a", 1), 1);
  EXPECT_EQ(OSFileWrite(h, "b", 1), 1);
  EXPECT_EQ(OSFileWrite(h, "c", 1), -1);
  EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(ENOSPC));
  EXPECT_EQ(OSFileWrite(h, "d", 1), 1);
  EXPECT_EQ(OSFileSeek(h, 0, 2), 3) << "the failed write wrote nothing";
  OSFileClose(h);
}

TEST(FailureInjection, CountsAndPersistentFailures) {
  TempDir dir;
  OSFailureInjection::Scope disarm;
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);
  OSFailureInjection::Arm("OSFileFlush", 1, EIO, 2);
  EXPECT_FALSE(OSFileFlush(h));
  EXPECT_FALSE(OSFileFlush(h));
  EXPECT_TRUE(OSFileFlush(h));

  OSFailureInjection::Arm("OSFileLock", 2, EACCES, OSFailureInjection::Always);
  EXPECT_TRUE(OSFileLock(h, 0, 1));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(OSFileLock(h, 10 + i, 1));
  OSFailureInjection::Disarm("OSFileLock");
  EXPECT_TRUE(OSFileLock(h, 10, 1));
  OSFileClose(h);
}

TEST(FailureInjection, OpenFailureMapsLikeARealOne) {
  TempDir dir;
  {
    OSFailureInjection::Scope disarm;
    OSFailureInjection::Arm("OSFileCreate", 1, EMFILE);
    EXPECT_EQ(OSFileCreate(dir / "f.dat", false, false), -1);
    EXPECT_EQ(OSLastNativeError(), VORLEX_OSEMFILE);
  }
  // The scope disarmed everything.
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);
  EXPECT_NE(h, -1);
  OSFileClose(h);
}

TEST(FailureInjection, AFailedCloseStillReleasesTheFile) {
  TempDir dir;
  OSFailureInjection::Scope disarm;
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);  // held exclusively
  ASSERT_NE(h, -1);
  // A close that reports an error has still given the descriptor up, as the
  // system's close does; otherwise the file would stay held (and locked)
  // until the process ends, and the caller cannot close it again.
  OSFailureInjection::Arm("OSFileClose", 1, EIO);
  EXPECT_FALSE(OSFileClose(h));
  EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(EIO));
  EXPECT_FALSE(OSFileClose(h)) << "the handle is gone";
  std::int32_t again = OSFileOpen(dir / "f.dat", false, true, false, false);
  EXPECT_NE(again, -1) << "the exclusive share lock went with the descriptor";
  OSFileClose(again);
}

// A write cut short puts its first bytes into the file and no more; what
// comes after it is an error the caller sees, or the end of the process.
TEST(FailureInjection, ACutWriteWritesOnlyItsFirstBytes) {
  TempDir dir;
  OSFailureInjection::Scope disarm;
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);
  ASSERT_NE(h, -1);
  OSFailureInjection::ArmCutWrite(2, 3, OSFailureInjection::TAfterCut::Fail, EIO);
  EXPECT_EQ(OSFileWrite(h, "ab", 2), 2);
  EXPECT_EQ(OSFileWrite(h, "cdefgh", 6), -1);
  EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(EIO));
  EXPECT_EQ(OSFailureInjection::WritesSeen(), 2u);
  EXPECT_EQ(OSFileWrite(h, "i", 1), 1) << "only the armed write is cut";
  OSFileClose(h);
  EXPECT_EQ(testing::ReadText(dir / "f.dat"), "abcdei");
}

// The process ends at once around its Nth write: the file holds the writes
// before it, the armed one only when the end comes after it, and a cut
// write's first bytes when the end comes in its middle.
TEST(FailureInjection, TheProcessEndsAroundItsNthWrite) {
  struct TCase {
    const char* Name;
    std::function<void()> Arm;
    const char* Left;
  };
  const TCase Cases[] = {
      {"before",
       [] { OSFailureInjection::ArmProcessEnd(2, OSFailureInjection::TEndMoment::BeforeWrite); },
       "ab"},
      {"after",
       [] { OSFailureInjection::ArmProcessEnd(2, OSFailureInjection::TEndMoment::AfterWrite); },
       "abcdef"},
      {"cut",
       [] { OSFailureInjection::ArmCutWrite(2, 1, OSFailureInjection::TAfterCut::EndProcess); },
       "abc"},
  };
  for (const TCase& Case : Cases) {
    TempDir dir;
    const std::string name = dir / "f.dat";
    testing::SecondProcess child([&](testing::SecondProcess&) {
      std::int32_t h = OSFileCreate(name, false, false);
      Case.Arm();
      OSFileWrite(h, "ab", 2);
      OSFileWrite(h, "cdef", 4);
      OSFileWrite(h, "gh", 2);
      return true;
    });
    EXPECT_EQ(child.Finish(), 128) << Case.Name << ": killed, not ended on its own";
    EXPECT_EQ(testing::ReadText(name), Case.Left) << Case.Name;
  }
}

}  // namespace
}  // namespace vorlex
