// What a name stands for, asked without opening it (so a FIFO never
// blocks the asker), and whether a folder takes new entries, judged by its
// permission bits as well as by the system, so that root is told the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/foundation/os/files/os_path_kind.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(PathKind, EachKindOfEntryIsToldApart) {
  TempDir Dir;
  WriteText(Dir / "file", "x");
  std::filesystem::create_directory(Dir / "folder");
  ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(Dir / "folder", Dir / "link");
  const std::pair<std::string, TOSPathKind> Cases[] = {
      {"file", TOSPathKind::File},
      {"folder", TOSPathKind::Folder},
      {"fifo", TOSPathKind::Special},
      {"link", TOSPathKind::Folder},
      {"missing", TOSPathKind::Missing},
      {"missing/below", TOSPathKind::Missing},
      {"file/below", TOSPathKind::BelowFile},
      {"fifo/below", TOSPathKind::BelowFile},
  };
  for (const auto& [Name, Kind] : Cases) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(OSPathKind(Dir / Name), Kind);
  }
  EXPECT_EQ(OSPathKind(""), TOSPathKind::Missing);
  EXPECT_EQ(OSPathKind("/dev/null"), TOSPathKind::Special);
}

// A link to nothing is Missing to OSPathKind, yet its name is taken.
TEST(PathKind, ALinkThatLeadsNowhereIsToldFromAMissingName) {
  TempDir Dir;
  WriteText(Dir / "file", "x");
  std::filesystem::create_symlink(Dir / "gone", Dir / "dangling");
  std::filesystem::create_symlink(Dir / "file", Dir / "link");
  EXPECT_EQ(OSPathKind(Dir / "dangling"), TOSPathKind::Missing);
  EXPECT_TRUE(OSIsDanglingLink(Dir / "dangling"));
  for (const char* Name : {"link", "file", "missing"}) EXPECT_FALSE(OSIsDanglingLink(Dir / Name));
}

TEST(PathKind, AFolderWithoutAWriteBitTakesNoEntriesWhoeverAsks) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "open");
  std::filesystem::create_directory(Dir / "locked");
  ASSERT_EQ(::chmod((Dir / "locked").c_str(), 0555), 0);
  WriteText(Dir / "file", "x");
  EXPECT_TRUE(OSFolderTakesEntries(Dir / "open"));
  EXPECT_FALSE(OSFolderTakesEntries(Dir / "locked"));
  EXPECT_FALSE(OSFolderTakesEntries(Dir / "missing"));
  EXPECT_FALSE(OSFolderTakesEntries(Dir / "file"));
  ::chmod((Dir / "locked").c_str(), 0755);
}

}  // namespace
}  // namespace vorlex
