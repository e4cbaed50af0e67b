// Byte-range locks: conflicts between handles of one process and between
// processes, locks that outlive other handles of the same file, exact
// unlocking, and the engine's lock regions far beyond the end of the file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_locks.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::InOtherProcess;
using testing::SecondProcess;
using testing::TempDir;

// This is 4294966295, past the signed 32-bit range, so an offset cut to 32 bits would go wrong
// here. A 100-byte range from it ends at 4294966394, still below 4 GiB.
constexpr std::int64_t Below4G = 0xFFFFFFFFLL - 1000;             // small-file lock region
// The 1000 bytes of headroom keep sums such as offset + 100 from overflowing a signed 64-bit
// value.
constexpr std::int64_t Below2To63 = 0x7FFFFFFFFFFFFFFFLL - 1000;  // large-file lock region

class ByteRangeLockTest : public ::testing::Test {
 protected:
  TempDir Dir;
  // Dir has to be declared before Path, because members are initialised in declaration order and
  // Path is built from Dir.
  std::string Path = Dir / "locks.dat";
  // The temporary stream closes at the end of the statement, so the ten bytes are written before a
  // test opens the file.
  void SetUp() override { std::ofstream(Path, std::ios::binary) << "0123456789"; }

  // Gives -1 on failure. Each call makes a separate handle that the caller closes.
  std::int32_t Open(bool ReadOnly = false) {
    return OSFileOpen(Path, ReadOnly, false, false, false);
  }
  // Whether a fresh handle in a child process gets the range.
  bool OtherProcessCanLock(std::int64_t Offset, std::int64_t Length) {
    return InOtherProcess([&] {
      std::int32_t handle = Open();
      // A failed open also answers false, so false does not by itself prove a conflict.
      bool locked = handle != -1 && OSFileLock(handle, Offset, Length);
      // Closing drops the probe's own lock, so a successful probe leaves the range free for the
      // checks that follow.
      if (handle != -1) OSFileClose(handle);
      return locked;
    });
  }
};

TEST_F(ByteRangeLockTest, HandlesOfOneProcessExcludeEachOther) {
  std::int32_t a = Open();
  std::int32_t b = Open();
  ASSERT_NE(a, -1);
  ASSERT_NE(b, -1);
  ASSERT_TRUE(OSFileLock(a, 100, 10));
  EXPECT_FALSE(OSFileLock(b, 100, 10));
  // [109, 113] meets [100, 109] in byte 109 alone; the next line tests the other edge, where [95,
  // 100] shares only byte 100.
  EXPECT_FALSE(OSFileLock(b, 109, 5)) << "one shared byte is a conflict";
  EXPECT_FALSE(OSFileLock(b, 95, 6));
  EXPECT_TRUE(OSFileLock(b, 110, 5)) << "the byte after the range is free";
  EXPECT_TRUE(OSFileLock(b, 90, 10)) << "the byte before the range is free";
  ASSERT_TRUE(OSFileUnlock(a, 100, 10));
  EXPECT_TRUE(OSFileLock(b, 100, 10));
  OSFileClose(a);
  OSFileClose(b);
}

TEST_F(ByteRangeLockTest, OneHandleCannotLockItsOwnRangeTwice) {
  std::int32_t a = Open();
  ASSERT_TRUE(OSFileLock(a, 100, 10));
  // The kernel lets one open file description lock its own bytes again, so this refusal needs the
  // engine's own record of held ranges.
  EXPECT_FALSE(OSFileLock(a, 100, 10));
  EXPECT_FALSE(OSFileLock(a, 105, 10));
  // Adjacent ranges are separate locks: freeing one keeps the other.
  ASSERT_TRUE(OSFileLock(a, 110, 10));
  // The kernel merges adjacent locks of one owner, so this release has to cut exactly between
  // bytes 109 and 110.
  ASSERT_TRUE(OSFileUnlock(a, 100, 10));
  EXPECT_FALSE(OtherProcessCanLock(110, 10));
  EXPECT_TRUE(OtherProcessCanLock(100, 10));
  OSFileClose(a);
}

// A plain fcntl unlock succeeds even on bytes that are not locked or only partly covered.
// Answering false therefore depends on matching the exact offset and length recorded for that
// handle.
TEST_F(ByteRangeLockTest, UnlockAnswersFalseForARangeNotHeld) {
  std::int32_t a = Open();
  std::int32_t b = Open();
  ASSERT_TRUE(OSFileLock(a, 100, 10));
  EXPECT_FALSE(OSFileUnlock(a, 200, 10)) << "never locked";
  EXPECT_FALSE(OSFileUnlock(a, 100, 5)) << "only part of a locked range";
  EXPECT_FALSE(OSFileUnlock(a, 100, 20)) << "more than the locked range";
  EXPECT_FALSE(OSFileUnlock(b, 100, 10)) << "another handle's lock";
  EXPECT_FALSE(OtherProcessCanLock(100, 10)) << "failed unlocks must not free anything";
  EXPECT_TRUE(OSFileUnlock(a, 100, 10));
  EXPECT_FALSE(OSFileUnlock(a, 100, 10)) << "already unlocked";
  OSFileClose(a);
  OSFileClose(b);
}

TEST_F(ByteRangeLockTest, UnlockWithinFreesEveryWholeRangeOfTheHandleAtOnce) {
  std::int32_t a = Open();
  std::int32_t b = Open();
  // Bytes 103 and 104 stay unlocked, so the later release has to cope with a gap between the
  // ranges.
  for (std::int64_t Offset : {100, 101, 102, 105}) ASSERT_TRUE(OSFileLock(a, Offset, 1));
  ASSERT_TRUE(OSFileLock(a, 90, 10));  // [90, 99], just below
  ASSERT_TRUE(OSFileLock(b, 110, 1));
  // [95, 114] covers all four single-byte locks but cuts through [90, 99]; one partly covered
  // range refuses the whole call.
  EXPECT_FALSE(OSFileUnlockWithin(a, 95, 20)) << "a range reaching in from below";
  EXPECT_FALSE(OSFileUnlockWithin(a, 85, 10)) << "[90, 99] reaches out above";
  EXPECT_FALSE(OSFileUnlockWithin(a, 200, 10)) << "no lock lies there";
  EXPECT_FALSE(OtherProcessCanLock(100, 1)) << "refusals must not free anything";
  // [100, 110] holds a's four ranges and, at 110, b's lock: only a's go.
  EXPECT_TRUE(OSFileUnlockWithin(a, 100, 11));
  EXPECT_TRUE(OtherProcessCanLock(100, 6));
  EXPECT_FALSE(OtherProcessCanLock(110, 1)) << "another handle's lock stays";
  EXPECT_FALSE(OtherProcessCanLock(99, 1)) << "the neighbouring range stays";
  EXPECT_FALSE(OSFileUnlock(a, 105, 1)) << "forgotten with its release";
  EXPECT_TRUE(OSFileLock(a, 100, 6)) << "taken again as one range";
  OSFileClose(a);
  OSFileClose(b);
}

TEST_F(ByteRangeLockTest, ConflictsAcrossProcessesNeverWait) {
  SecondProcess holder([&](SecondProcess& self) {
    std::int32_t handle = Open();
    if (handle == -1 || !OSFileLock(handle, 4096, 1)) return false;
    self.Ready();
    self.WaitRelease();
    return OSFileClose(handle);
  });
  // Waiting here guarantees that the child already holds byte 4096 before this process tries it.
  ASSERT_TRUE(holder.WaitReady());
  std::int32_t mine = Open();
  EXPECT_FALSE(OSFileLock(mine, 4096, 1));  // returns at once; a wait would hang the test
  EXPECT_FALSE(OSFileLock(mine, 4000, 200));
  EXPECT_TRUE(OSFileLock(mine, 4097, 1));
  // The holder has to end before the next attempt, which expects byte 4096 to be free.
  EXPECT_EQ(holder.Finish(), 0);
  EXPECT_TRUE(OSFileLock(mine, 4096, 1)) << "a lock ends with its holder's process";
  OSFileClose(mine);
}

TEST_F(ByteRangeLockTest, LockSurvivesAnotherHandleOpenedAndClosed) {
  // Process-wide record locks would all vanish here: closing any descriptor
  // of a file drops every lock the process holds on it.
  std::int32_t session1 = Open();
  ASSERT_TRUE(OSFileLock(session1, 500, 4));
  std::int32_t session2 = Open();
  ASSERT_NE(session2, -1);
  ASSERT_TRUE(OSFileClose(session2));
  EXPECT_FALSE(OtherProcessCanLock(500, 4));
  OSFileClose(session1);
  EXPECT_TRUE(OtherProcessCanLock(500, 4));
}

TEST_F(ByteRangeLockTest, LocksBeyondTheEndAndAtTheEngineRegions) {
  // Offset 10 is the first byte past the ten-byte content, so each of these ranges lies wholly
  // beyond the end of the file.
  const std::int64_t offsets[] = {10, 1 << 20, Below4G, Below2To63};
  std::int32_t a = Open();
  for (std::int64_t offset : offsets) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(OSFileLock(a, offset, 100));
    EXPECT_FALSE(OtherProcessCanLock(offset + 99, 1));
    EXPECT_TRUE(OtherProcessCanLock(offset + 100, 1));
  }
  // Only the inclusive end fits here: offset + length would be 2^63, one more than a signed 64-bit
  // value holds.
  EXPECT_TRUE(OSFileLock(a, 0x7FFFFFFFFFFFFFFFLL, 1)) << "the last byte a file offset reaches";
  for (std::int64_t offset : offsets) EXPECT_TRUE(OSFileUnlock(a, offset, 100));
  EXPECT_EQ(OSFileSeek(a, 0, 2), 10) << "locks never change the file";
  OSFileClose(a);
}

TEST_F(ByteRangeLockTest, TheKernelListsThemAsOpenFileDescriptionLocks) {
  std::int32_t a = Open();
  ASSERT_TRUE(OSFileLock(a, Below4G, 7));
  // /proc/locks is the kernel's own list: the lock must be an OFD lock (not a
  // process-wide POSIX one) on this file's inode, over exactly those bytes.
  struct stat info;
  ASSERT_EQ(::stat(Path.c_str(), &info), 0);
  // The list gives inclusive ends, so 7 bytes from 4294966295 end at 4294966301. The leading colon
  // anchors the inode number, so a longer number with the same tail does not match.
  const std::string wanted = ":" + std::to_string(info.st_ino) + " " + std::to_string(Below4G) +
                             " " + std::to_string(Below4G + 6);
  std::ifstream locks("/proc/locks");
  std::string line, found;
  while (std::getline(locks, line)) {
    if (line.find(wanted) != std::string::npos) found = line;
  }
  // If no line matched, found is still empty and both searches fail the test.
  EXPECT_NE(found.find("OFDLCK"), std::string::npos) << found;
  EXPECT_NE(found.find("WRITE"), std::string::npos) << found;
  OSFileClose(a);
}

TEST_F(ByteRangeLockTest, EmptyNegativeAndOverflowingRangesAreRefused) {
  std::int32_t a = Open();
  EXPECT_FALSE(OSFileLock(a, 100, 0)) << "length 0 would lock to infinity";
  EXPECT_FALSE(OSFileLock(a, -1, 10));
  EXPECT_FALSE(OSFileLock(a, 100, -5));
  // The last byte would be 2^63, one past the largest offset; the same start with length 1 is
  // valid.
  EXPECT_FALSE(OSFileLock(a, 0x7FFFFFFFFFFFFFFFLL, 2));
  EXPECT_TRUE(OtherProcessCanLock(0, 1000)) << "nothing may have been locked";
  EXPECT_FALSE(OSFileLock(12345678, 0, 1)) << "unknown handle";
  OSFileClose(a);
}

TEST_F(ByteRangeLockTest, ReadOnlyHandleLocksExcludeWriters) {
  std::int32_t reader = Open(true);
  ASSERT_NE(reader, -1);
  // fcntl grants a write lock only on a descriptor open for writing, but even a shared lock keeps
  // out a writer's exclusive one. The handles tried against it here are all writable.
  ASSERT_TRUE(OSFileLock(reader, 64, 8));
  EXPECT_FALSE(OtherProcessCanLock(64, 8));
  std::int32_t writer = Open();
  EXPECT_FALSE(OSFileLock(writer, 64, 8));
  EXPECT_TRUE(OSFileUnlock(reader, 64, 8));
  EXPECT_TRUE(OSFileLock(writer, 64, 8));
  OSFileClose(reader);
  OSFileClose(writer);
}

}  // namespace
}  // namespace vorlex
