// Positioning, reading, writing, truncating and flushing through handles.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_file_identity.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;

TEST(FileIO, EachHandleKeepsItsOwnPosition) {
  TempDir dir;
  std::int32_t writer = OSFileCreate(dir / "f.dat", false, false);
  ASSERT_NE(writer, -1);
  ASSERT_EQ(OSFileWrite(writer, "abcdefghij", 10), 10);
  EXPECT_EQ(OSFileSeek(writer, 0, 1), 10);
  OSFileClose(writer);

  std::int32_t a = OSFileOpen(dir / "f.dat", true, false, false, false);
  std::int32_t b = OSFileOpen(dir / "f.dat", true, false, false, false);
  char buffer[4] = {};
  EXPECT_EQ(OSFileSeek(a, 6, 0), 6);
  EXPECT_EQ(OSFileRead(b, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(OSFileRead(a, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "ghi");
  EXPECT_EQ(OSFileRead(a, buffer, 4), 1) << "a short read means the end";
  EXPECT_EQ(OSFileRead(a, buffer, 4), 0);
  OSFileClose(a);
  OSFileClose(b);
}

TEST(FileIO, SeekOrigins) {
  TempDir dir;
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);
  std::vector<char> hundred(100, 'x');
  ASSERT_EQ(OSFileWrite(h, hundred.data(), 100), 100);
  EXPECT_EQ(OSFileSeek(h, -8, 2), 92);
  EXPECT_EQ(OSFileSeek(h, 3, 1), 95);
  EXPECT_EQ(OSFileSeek(h, 7, 0), 7);
  EXPECT_EQ(OSFileSeek(h, -8, 0), -1) << "before the start";
  EXPECT_EQ(OSFileSeek(h, 0, 3), -1) << "unknown origin";
  EXPECT_EQ(OSFileSeek(h, 0, 1), 7) << "failed seeks leave the position";
  EXPECT_EQ(OSFileSeek(h, 1000, 0), 1000) << "past the end is allowed";
  OSFileClose(h);
}

TEST(FileIO, WritingPastTheEndFillsWithZerosAndTruncationCuts) {
  TempDir dir;
  std::string path = dir / "f.dat";
  std::int32_t h = OSFileCreate(path, false, false);
  ASSERT_EQ(OSFileSeek(h, 5, 0), 5);
  ASSERT_EQ(OSFileWrite(h, "z", 1), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 6u);
  char buffer[6];
  OSFileSeek(h, 0, 0);
  ASSERT_EQ(OSFileRead(h, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string(5, '\0') + "z");

  OSFileSeek(h, 2, 0);
  ASSERT_TRUE(OSSetEndOfFile(h));
  EXPECT_EQ(std::filesystem::file_size(path), 2u);
  EXPECT_TRUE(OSFileFlush(h));
  OSFileClose(h);
}

TEST(FileIO, ReadOnlyHandlesRefuseChanges) {
  TempDir dir;
  std::ofstream(dir / "f.dat") << "keep";
  std::int32_t h = OSFileOpen(dir / "f.dat", true, false, false, false);
  ASSERT_NE(h, -1);
  EXPECT_EQ(OSFileWrite(h, "x", 1), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  EXPECT_FALSE(OSSetEndOfFile(h));
  EXPECT_EQ(std::filesystem::file_size(dir / "f.dat"), 4u);
  OSFileClose(h);
}

TEST(FileIO, UnknownAndClosedHandles) {
  TempDir dir;
  std::int32_t h = OSFileCreate(dir / "f.dat", false, false);
  ASSERT_TRUE(OSFileClose(h));
  char c;
  EXPECT_FALSE(OSFileClose(h));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEBADF);
  EXPECT_EQ(OSFileRead(h, &c, 1), -1);
  EXPECT_EQ(OSFileWrite(h, &c, 1), -1);
  EXPECT_EQ(OSFileSeek(h, 0, 0), -1);
  EXPECT_FALSE(OSFileFlush(h));
  EXPECT_EQ(OSFileRead(-1, &c, 1), -1);
}

TEST(FileIO, DirectoriesAndMissingFilesDoNotOpen) {
  TempDir dir;
  EXPECT_EQ(OSFileOpen(dir.Path(), true, false, false, false), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  EXPECT_EQ(OSFileOpen(dir / "missing.dat", true, false, false, false), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
  EXPECT_EQ(OSFileCreate(dir / "no-such-dir/new.dat", false, false), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
}

// A name the engine keeps for its own files is opened and made refusing a
// link at it: the file the link points at is neither written, cut nor made,
// and the refusal reads as access denied. Asked by exact name, such a link
// stands in the way as a file does, yet is no file to identify.
TEST(FileIO, OpensRefusingLinksNeverReachWhatALinkPointsAt) {
  TempDir dir;
  const std::string Target = dir / "target.dat";
  testing::WriteText(Target, "table bytes");
  std::filesystem::create_symlink(Target, dir / "linked.vjn");
  std::filesystem::create_symlink(dir / "nowhere.dat", dir / "dangling.vjn");
  for (const char* Name : {"linked.vjn", "dangling.vjn"}) {
    SCOPED_TRACE(Name);
    const std::string At = dir / Name;
    EXPECT_EQ(OSFileCreate(At, false, false, TNameMatch::Exact, TLinkUse::Refuse), -1);
    EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
    EXPECT_EQ(OSFileCreate(At, true, false, TNameMatch::Exact, TLinkUse::Refuse), -1);
    EXPECT_EQ(OSFileOpen(At, false, false, false, false, TLinkUse::Refuse), -1);
    EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
    EXPECT_TRUE(OSFileExistsExact(At));
    TOSFileIdentity Identity;
    std::int64_t Size = 0;
    EXPECT_FALSE(OSFileIdentityAt(At, Identity, Size));
  }
  EXPECT_EQ(testing::ReadText(Target), "table bytes");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.dat"));
  // A user's name still leads through its link.
  const std::int32_t Handle = OSFileOpen(dir / "linked.vjn", true, false, false, false);
  ASSERT_NE(Handle, -1);
  EXPECT_TRUE(OSFileClose(Handle));
}

// A file held by an object of static storage that was made before the OS
// layer's first file call, as a global configuration file would be: its
// destructor closes the file while the process exits.
struct ClosedAtExit {
  std::int32_t Handle = -1;
  ~ClosedAtExit() {
    if (Handle != -1 && !OSFileClose(Handle)) ::_exit(3);
  }
};

TEST(FileIO, HandlesCanBeClosedWhileTheProcessExits) {
  if (const char* path = std::getenv("VORLEX_CLOSE_AT_EXIT")) {
    // Child mode, in a fresh process: nothing has used a file yet.
    static ClosedAtExit holder;
    holder.Handle = OSFileCreate(path, false, false);
    ASSERT_NE(holder.Handle, -1);
    return;
  }
  TempDir dir;
  const std::string path = dir / "config.dat";
  pid_t child = ::fork();
  if (child == 0) {
    ::freopen("/dev/null", "w", stdout);  // the child's own test report is noise here
    ::setenv("VORLEX_CLOSE_AT_EXIT", path.c_str(), 1);
    ::execl("/proc/self/exe", "/proc/self/exe",
            "--gtest_filter=FileIO.HandlesCanBeClosedWhileTheProcessExits", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the exiting process crashed";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vorlex
