// Whole-file copies and appends, checked against the cmp tool.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/os_file_copy.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;

// The generator is seeded, so the same size and seed give the same bytes on each run. The stream
// is a temporary that closes at the end of the statement, so the file is complete before the
// caller copies it.
void WriteRandom(const std::string& Path, std::size_t Size, unsigned Seed) {
  std::mt19937 random(Seed);
  std::string bytes(Size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::ofstream(Path, std::ios::binary) << bytes;
}

// cmp exits with 0 only when both files can be read and are identical, so a missing file also
// counts as different. The names go to the shell unquoted and must hold no spaces or shell
// characters.
bool SameBytes(const std::string& A, const std::string& B) {
  return std::system(("cmp -s " + A + " " + B).c_str()) == 0;
}

TEST(FileCopy, CopiesEveryBlockBoundaryCase) {
  TempDir dir;
  // Empty, one byte, exactly one block, one block and a byte, several blocks.
  for (std::size_t size : {0u, 1u, 65528u, 65529u, 200000u}) {
    SCOPED_TRACE(size);
    WriteRandom(dir / "src.dat", size, static_cast<unsigned>(size));
    // These 25 bytes are longer than the empty and one-byte sources, so a copy that did not cut
    // the target would leave a tail for cmp to find.
    std::ofstream(dir / "dst.dat") << "old contents that must go";
    ASSERT_EQ(CopyDiskFile(dir / "src.dat", dir / "dst.dat"), 0);
    EXPECT_TRUE(SameBytes(dir / "src.dat", dir / "dst.dat"));
  }
}

TEST(FileCopy, AppendAddsToTheTarget) {
  TempDir dir;
  WriteRandom(dir / "a.dat", 70000, 1);
  WriteRandom(dir / "b.dat", 1000, 2);
  ASSERT_EQ(CopyDiskFile(dir / "a.dat", dir / "joined.dat"), 0);
  ASSERT_EQ(AppendDiskFile(dir / "b.dat", dir / "joined.dat"), 0);
  // The expected file is built by cat, so the check does not lean on the copy code it tests.
  ASSERT_EQ(std::system(
                ("cat " + (dir / "a.dat") + " " + (dir / "b.dat") + " > " + (dir / "expected.dat"))
                    .c_str()),
            0);
  EXPECT_TRUE(SameBytes(dir / "joined.dat", dir / "expected.dat"));
  // Appending does not create a missing target.
  EXPECT_EQ(AppendDiskFile(dir / "b.dat", dir / "missing.dat"), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
}

TEST(FileCopy, FailuresReturnMinusOneAndCloseBothFiles) {
  TempDir dir;
  WriteRandom(dir / "src.dat", 200000, 3);
  EXPECT_EQ(CopyDiskFile(dir / "missing.dat", dir / "dst.dat"), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);

  // Even a shared, read-only handle in this same process is enough to make the copy fail.
  std::int32_t held = OSFileOpen(dir / "src.dat", true, false, false, false);
  EXPECT_EQ(CopyDiskFile(dir / "src.dat", dir / "dst.dat"), -1) << "source held elsewhere";
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  // Without this close the next copy would stop at the held source with access denied and never
  // reach the armed write.
  OSFileClose(held);

  {
    OSFailureInjection::Scope disarm;
    // The source is several blocks long, so the second write fails in mid-copy, while both files
    // are open.
    OSFailureInjection::Arm("OSFileWrite", 2, ENOSPC);
    EXPECT_EQ(CopyDiskFile(dir / "src.dat", dir / "dst.dat"), -1);
    EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(ENOSPC));
  }
  // Both files were closed: each can be opened exclusively again.
  for (const char* name : {"src.dat", "dst.dat"}) {
    std::int32_t h = OSFileOpen(dir / name, false, true, false, false);
    EXPECT_NE(h, -1) << name;
    OSFileClose(h);
  }
}

}  // namespace
}  // namespace vorlex
