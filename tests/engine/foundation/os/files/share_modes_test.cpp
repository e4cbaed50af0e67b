// Share modes: exclusive against shared opens, in one process and across
// processes, and "create always" that must not empty a file someone holds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::InOtherProcess;
using testing::ReadText;
using testing::SecondProcess;
using testing::TempDir;
using testing::WriteText;

// Opens in this process with the given mode; the answer, and on failure the
// engine code of the reason.
bool TryOpen(const std::string& Path, bool Exclusive, std::uint16_t* Reason = nullptr) {
  std::int32_t handle = OSFileOpen(Path, false, Exclusive, false, false);
  if (handle == -1) {
    if (Reason != nullptr) *Reason = OSLastNativeError();
    return false;
  }
  OSFileClose(handle);
  return true;
}

struct ShareCase {
  bool FirstExclusive;
  bool SecondExclusive;
  bool SecondSucceeds;
};

class ShareModeTest : public ::testing::TestWithParam<ShareCase> {
 protected:
  TempDir Dir;
  std::string Path = Dir / "shared.dat";
  void SetUp() override { WriteText(Path, "data"); }
};

TEST_P(ShareModeTest, SecondOpenerInSameProcess) {
  const ShareCase& c = GetParam();
  std::int32_t first = OSFileOpen(Path, false, c.FirstExclusive, false, false);
  ASSERT_NE(first, -1);
  std::uint16_t reason = 0;
  EXPECT_EQ(TryOpen(Path, c.SecondExclusive, &reason), c.SecondSucceeds);
  if (!c.SecondSucceeds) {
    EXPECT_EQ(reason, VORLEX_OSEACCES);
  }
  ASSERT_TRUE(OSFileClose(first));
  EXPECT_TRUE(TryOpen(Path, true)) << "closing must give the file free";
}

TEST_P(ShareModeTest, SecondOpenerInOtherProcess) {
  const ShareCase& c = GetParam();
  SecondProcess holder([&](SecondProcess& self) {
    std::int32_t handle = OSFileOpen(Path, false, c.FirstExclusive, false, false);
    if (handle == -1) return false;
    self.Ready();
    self.WaitRelease();
    return OSFileClose(handle);
  });
  ASSERT_TRUE(holder.WaitReady());
  std::uint16_t reason = 0;
  EXPECT_EQ(TryOpen(Path, c.SecondExclusive, &reason), c.SecondSucceeds);
  if (!c.SecondSucceeds) {
    EXPECT_EQ(reason, VORLEX_OSEACCES);
  }
  EXPECT_EQ(holder.Finish(), 0);
  EXPECT_TRUE(TryOpen(Path, true)) << "the holder's exit must give the file free";
}

INSTANTIATE_TEST_SUITE_P(Modes, ShareModeTest,
                         ::testing::Values(ShareCase{false, false, true},
                                           ShareCase{false, true, false},
                                           ShareCase{true, false, false},
                                           ShareCase{true, true, false}));

TEST(ShareModes, AgreeWithTheFlockTool) {
  TempDir dir;
  std::string path = dir / "tool.dat";
  WriteText(path, "x");
  const std::string exclusiveProbe = "flock -n -x " + path + " true";
  const std::string sharedProbe = "flock -n -s " + path + " true";

  std::int32_t shared = OSFileOpen(path, true, false, false, false);
  ASSERT_NE(shared, -1);
  EXPECT_NE(std::system(exclusiveProbe.c_str()), 0) << "a shared open must keep writers out";
  EXPECT_EQ(std::system(sharedProbe.c_str()), 0);
  OSFileClose(shared);

  std::int32_t exclusive = OSFileOpen(path, false, true, false, false);
  ASSERT_NE(exclusive, -1);
  EXPECT_NE(std::system(sharedProbe.c_str()), 0);
  OSFileClose(exclusive);
  EXPECT_EQ(std::system(exclusiveProbe.c_str()), 0);
}

TEST(ShareModes, CreateAlwaysLeavesAHeldFileIntact) {
  TempDir dir;
  std::string path = dir / "held.dat";
  WriteText(path, "precious records");
  SecondProcess holder([&](SecondProcess& self) {
    std::int32_t handle = OSFileOpen(path, true, false, false, false);
    if (handle == -1) return false;
    self.Ready();
    self.WaitRelease();
    return OSFileClose(handle);
  });
  ASSERT_TRUE(holder.WaitReady());
  EXPECT_EQ(OSFileCreate(path, false, false), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  EXPECT_EQ(ReadText(path), "precious records");
  EXPECT_EQ(holder.Finish(), 0);

  // Free again: create always empties it and holds it exclusively.
  std::int32_t created = OSFileCreate(path, false, false);
  ASSERT_NE(created, -1);
  EXPECT_EQ(ReadText(path), "");
  EXPECT_FALSE(InOtherProcess([&] { return TryOpen(path, false); }));
  OSFileClose(created);
}

TEST(ShareModes, TemporaryFilesAreNewAndPrivate) {
  TempDir dir;
  std::string path = dir / "scratch.tmp";
  std::int32_t handle = OSFileCreate(path, true, false);
  ASSERT_NE(handle, -1);
  OSFileClose(handle);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The name exists now: a temporary file is never created over it.
  EXPECT_EQ(OSFileCreate(path, true, false), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
}

// The lock of a place: made private when missing, never written, held by
// one handle at a time in this process or another (as the flock tool sees
// it too), and free again once its holder closes it or ends.
TEST(ShareModes, APlaceLockIsHeldByOneHolderAndGoesWithIt) {
  TempDir dir;
  const std::string path = dir / "place.lock";
  bool heldElsewhere = true;
  bool made = false;
  const std::int32_t lock = OSFileOpenLock(path, heldElsewhere, &made);
  ASSERT_NE(lock, -1);
  EXPECT_FALSE(heldElsewhere);
  EXPECT_TRUE(made);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);

  EXPECT_EQ(OSFileOpenLock(path, heldElsewhere), -1);
  EXPECT_TRUE(heldElsewhere);
  EXPECT_TRUE(InOtherProcess([&] {
    bool elsewhere = false;
    return OSFileOpenLock(path, elsewhere) == -1 && elsewhere;
  }));
  EXPECT_NE(std::system(("flock -n -x " + path + " true").c_str()), 0);
  ASSERT_TRUE(OSFileClose(lock));

  // Held by another process until it ends; a file that was there keeps
  // its content.
  WriteText(path, "left as it is");
  SecondProcess holder([&](SecondProcess& self) {
    bool elsewhere = false;
    if (OSFileOpenLock(path, elsewhere) == -1) return false;
    self.Ready();
    self.WaitRelease();
    return true;  // the lock goes with the process, never closed here
  });
  ASSERT_TRUE(holder.WaitReady());
  EXPECT_EQ(OSFileOpenLock(path, heldElsewhere), -1);
  EXPECT_TRUE(heldElsewhere);
  EXPECT_EQ(holder.Finish(), 0);
  const std::int32_t again = OSFileOpenLock(path, heldElsewhere, &made);
  EXPECT_NE(again, -1);
  EXPECT_FALSE(made);
  OSFileClose(again);
  EXPECT_EQ(ReadText(path), "left as it is");

  // A holder may remove the file while it holds the lock; the next holder
  // makes it anew.
  const std::int32_t remover = OSFileOpenLock(path, heldElsewhere);
  ASSERT_NE(remover, -1);
  ASSERT_TRUE(OSFileDeleteExact(path));
  OSFileClose(remover);
  const std::int32_t next = OSFileOpenLock(path, heldElsewhere, &made);
  EXPECT_NE(next, -1);
  EXPECT_TRUE(made);
  OSFileClose(next);

  // A place that cannot be made is no lock held by another.
  EXPECT_EQ(OSFileOpenLock(dir / "missing/place.lock", heldElsewhere), -1);
  EXPECT_FALSE(heldElsewhere);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
}

TEST(ShareModes, DescriptorsDoNotLeakIntoChildPrograms) {
  TempDir dir;
  std::string path = dir / "cloexec.dat";
  WriteText(path, "x");
  std::int32_t handle = OSFileOpen(path, false, true, false, false);
  ASSERT_NE(handle, -1);
  // A program started now must not inherit the descriptor (and with it the
  // exclusive share lock): it lists its open files through /proc.
  const std::string probe = "ls -l /proc/self/fd/ | grep -q " + path;
  EXPECT_NE(std::system(probe.c_str()), 0);
  OSFileClose(handle);
}

}  // namespace
}  // namespace vorlex
