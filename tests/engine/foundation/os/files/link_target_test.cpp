// The file a write through a name reaches: the name itself, or the end of
// its chain of symbolic links, whether that file exists or not; a relative
// link is read from its own folder. A loop, and a target that engine text
// cannot spell, are refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "engine/foundation/os/files/os_real_path.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteText;

TEST(LinkTarget, ANameLeadsToTheEndOfItsLinks) {
  TempDir Dir;
  const std::string At = Dir.Path() + "/";
  fs::create_directory(At + "sub");
  WriteText(At + "file", "x");
  fs::create_symlink(At + "file", At + "absolute");
  fs::create_symlink("file", At + "relative");
  fs::create_symlink("../file", At + "sub/up");
  fs::create_symlink("sub/up", At + "chain");
  fs::create_symlink("missing", At + "dangling");
  // The target, native UTF-8, is "café" in engine text (cp1252).
  fs::create_symlink("caf\xc3\xa9", At + "accented");
  const std::pair<std::string, std::string> Cases[] = {
      {"file", At + "file"},        {"missing", At + "missing"},    {"absolute", At + "file"},
      {"relative", At + "file"},    {"sub/up", At + "sub/../file"}, {"chain", At + "sub/../file"},
      {"dangling", At + "missing"}, {"accented", At + "caf\xe9"},
  };
  for (const auto& [Name, Expected] : Cases) {
    SCOPED_TRACE(Name);
    std::string Target;
    ASSERT_TRUE(OSLinkTarget(At + Name, Target));
    EXPECT_EQ(Target, Expected);
  }
}

TEST(LinkTarget, ALoopOrAnUnspellableTargetIsRefused) {
  TempDir Dir;
  const std::string At = Dir.Path() + "/";
  fs::create_symlink("b", At + "a");
  fs::create_symlink("a", At + "b");
  fs::create_symlink("self", At + "self");
  fs::create_symlink("\xe4\xb8\xad", At + "foreign");
  const std::pair<std::string, std::uint32_t> Cases[] = {
      {"a", ELOOP}, {"self", ELOOP}, {"foreign", EILSEQ}};
  for (const auto& [Name, Error] : Cases) {
    SCOPED_TRACE(Name);
    std::string Target = "unchanged";
    EXPECT_FALSE(OSLinkTarget(At + Name, Target));
    EXPECT_EQ(OSLastError(), Error);
    EXPECT_EQ(Target, "unchanged");
  }
  std::string Target;
  EXPECT_FALSE(OSLinkTarget("", Target));
}

}  // namespace
}  // namespace vorlex
