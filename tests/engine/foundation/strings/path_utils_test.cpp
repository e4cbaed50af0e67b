/*
 * Checks the helpers that edit path text, most of which take both slash and backslash as
 * separators, and the calls that create and find directories. The text cases compare literals
 * only. The directory cases work on the real file system below a scratch root, and two of them
 * read the last system error straight after the failed call that set it.
 */
#include "engine/foundation/strings/path_utils.h"

#include "engine/foundation/os/os_errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

TEST(PathUtils, SeparatorsAtTheEnds) {
  // Outer blanks are trimmed before the separator is added, and the one added is "/" even after a
  // backslash path.
  EXPECT_EQ(AddBS(" /data "), "/data/");
  EXPECT_EQ(AddBS("c:\\data"), "c:\\data/");
  EXPECT_EQ(AddBS("/data/"), "/data/");
  EXPECT_EQ(AddBS("c:\\data\\"), "c:\\data\\");  // either separator ends a path
  // A blank name stays empty; adding a separator would turn it into the root directory.
  EXPECT_EQ(AddBS("  "), "");
  EXPECT_EQ(RemoveBS(" /data/ "), "/data");
  // RemoveBS takes off a single separator, unlike the RemoveAll functions, which take off the
  // whole run.
  EXPECT_EQ(RemoveBS("/data//"), "/data/");
  EXPECT_EQ(RemoveLeadingBS("\\data"), "data");
  EXPECT_EQ(RemoveAllBS("\\\\Memory\\\\"), "Memory");
  EXPECT_EQ(RemoveAllBS("//a/b//"), "a/b");
  EXPECT_EQ(RemoveAllTrailingBS("/a/\\/"), "/a");
  EXPECT_EQ(RemoveAllLeadingBS("/\\a/"), "a/");
  EXPECT_EQ(AddFS("http://host"), "http://host/");
  EXPECT_EQ(AddFS("dir\\"), "dir\\/");  // only "/" counts here
  EXPECT_EQ(RemoveFS("dir/"), "dir");
  // StripSlash removes inner slashes as well, not just those at the ends.
  EXPECT_EQ(StripSlash("/a/b/"), "ab");
}

TEST(PathUtils, ConversionsAndParts) {
  EXPECT_EQ(ConvertSlashes("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(Escape("a\\b"), "a\\\\b");
  EXPECT_EQ(RemoveLastDir("/data/tables/t"), "/data/tables");
  EXPECT_EQ(RemoveLastDir("c:\\data\\t"), "c:\\data");
  // Without a separator there is no directory to remove, so the name comes back unchanged.
  EXPECT_EQ(RemoveLastDir("t"), "t");
  EXPECT_EQ(RemoveDriveRoot("c:\\data\\t"), "data\\t");
  // A drive without a root loses only its "c:".
  EXPECT_EQ(RemoveDriveRoot("c:data"), "data");
  EXPECT_EQ(RemoveDriveRoot("/data/t"), "data/t");
  EXPECT_EQ(RemoveDriveRoot("t"), "t");
  EXPECT_TRUE(ContainsDirectory("a/b"));
  EXPECT_TRUE(ContainsDirectory("a\\b"));
  EXPECT_TRUE(ContainsDirectory("c:b"));
  EXPECT_FALSE(ContainsDirectory("table.dat"));
  EXPECT_TRUE(MemoryDirectory("\\memory\\"));
  EXPECT_TRUE(MemoryDirectory("/MEMORY"));
  // Case and outer separators are ignored, but the name must be the whole path, not its last part.
  EXPECT_FALSE(MemoryDirectory("/data/Memory"));
}

TEST(PathUtils, ExtensionsAndFileRoots) {
  EXPECT_EQ(ExtractFileRoot("c:\\data.dir\\table", ""), "c:\\data.dir\\table");
  EXPECT_EQ(ExtractFileRoot("/data.dir/table", ""), "/data.dir/table");
  EXPECT_EQ(ExtractFileRoot("table.DAT", ".dat"), "table");
  // An extension other than the one named stays; the comparison ignores case, as the line above
  // shows.
  EXPECT_EQ(ExtractFileRoot("table.idx", ".dat"), "table.idx");
  EXPECT_EQ(ExtractFileRoot("table.idx", ""), "table");
  EXPECT_EQ(ExtractFileRoot("a.b.c", ".c"), "a.b");
  EXPECT_EQ(StripFilePathAndExtension("/data/x/orders.dat", ".dat"), "orders");
  EXPECT_EQ(StripFilePathAndExtension("c:\\x\\orders.Dat", ".dat"), "orders");
  EXPECT_EQ(StripFilePathAndExtension("orders.blb", ".dat"), "orders.blb");
  EXPECT_EQ(EnsureFileExt("t.dat", ".dat", ".idx"), "t.idx");
  EXPECT_EQ(EnsureFileExt(" t.DAT ", ".dat", ".idx"), "t.idx");
  EXPECT_EQ(EnsureFileExt("t", ".dat", ".idx"), "t.idx");
  // Only the old extension is replaced. Any other counts as part of the name, so the new one goes
  // after it.
  EXPECT_EQ(EnsureFileExt("t.blb", ".dat", ".idx"), "t.blb.idx");
  // The ".x" belongs to the directory, so it is not taken for the file's extension.
  EXPECT_EQ(EnsureFileExt("dir.x/t", ".x", ".idx"), "dir.x/t.idx");
}

class DirectoryFixture : public ::testing::Test {
 protected:
  // Must stay above Root, whose initializer calls it.
  testing::TempDir Scratch;
  std::string Root = Scratch.Path();
};

TEST_F(DirectoryFixture, ForceDirectoriesCreatesEveryMissingParent) {
  // Mixes both separators and ends in one; the backslash must split "b" and "c" into two levels.
  const std::string deep = Root + "/a/b\\c/";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(Root + "/a/b/c"));
  EXPECT_TRUE(DirectoryExists(Root + "\\a\\b"));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_TRUE(ForceDirectories("/"));
  EXPECT_FALSE(ForceDirectories(""));
  EXPECT_FALSE(ForceDirectories("   "));
}

TEST_F(DirectoryFixture, ForceDirectoriesCreatesShortRelativeNames) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Root);
  EXPECT_TRUE(ForceDirectories("x"));
  EXPECT_TRUE(ForceDirectories("y/z"));
  // The current directory belongs to the whole process, so it is put back before the checks, which
  // use absolute names.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(DirectoryExists(Root + "/x"));
  EXPECT_TRUE(DirectoryExists(Root + "/y/z"));
}

TEST_F(DirectoryFixture, ForceDirectoriesFailsBelowAFile) {
  // The temporary stream closes at the end of the statement, so the file is in place for the calls
  // below.
  std::ofstream(Root + "/file") << "x";
  // The reason left behind is that of the failed creation (the name is taken),
  // not that of the check that followed it.
  EXPECT_FALSE(ForceDirectories(Root + "/file/sub"));
  EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(EEXIST));
  // A file at the name itself is a failure too: the name exists, but not as a directory.
  EXPECT_FALSE(ForceDirectories(Root + "/file"));
  EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(EEXIST));
  EXPECT_FALSE(DirectoryExists(Root + "/file"));
  EXPECT_FALSE(DirectoryExists(Root + "/missing"));
}

TEST_F(DirectoryFixture, ForceDirectoriesHandlesNamesOfAnyDepth) {
  // Far more levels than a stack has frames for; the level below the file
  // cannot be made, so nothing is created and the answer is false.
  std::ofstream(Root + "/file") << "x";
  std::string deep = Root + "/file";
  // Adds 400,000 characters, two for each level.
  for (int level = 0; level < 200000; ++level) deep += "/a";
  EXPECT_FALSE(ForceDirectories(deep));
  EXPECT_FALSE(DirectoryExists(deep));
}

TEST_F(DirectoryFixture, NamesWithANulByteAreRefused) {
  // The bytes after the NUL would otherwise be dropped on the way to the
  // system, and the call would act on the shorter name.
  const std::string name = Root + "/x" + std::string(1, '\0') + "y";
  EXPECT_FALSE(ForceDirectories(name));
  EXPECT_FALSE(std::filesystem::exists(Root + "/x"));
  // With the shorter name now present, the check below would answer true if the bytes from the NUL
  // on were dropped.
  ASSERT_TRUE(ForceDirectories(Root + "/x"));
  EXPECT_FALSE(DirectoryExists(name));
}

}  // namespace
}  // namespace vorlex
