// What the program asks of a path before it uses it: each use refuses the
// paths of the wrong kind with a clause that says why, and a file without
// write permission is read-only for root too (as the engine judges its
// table files).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/filefolders/path_kinds.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

TEST(PathKindsTest, EachUseRefusesThePathsOfTheWrongKindAndSaysWhy) {
  TempDir Dir;
  fs::create_directories(Dir / "folder");
  WriteText(Dir / "file", "text");
  WriteText(Dir / "locked", "text");
  ::chmod((Dir / "locked").c_str(), 0444);
  const std::string Missing = Dir / "missing";
  struct TCase {
    std::string Path;
    TPathUse Use;
    std::string Reason;
  };
  const TCase Cases[] = {
      {Dir / "file", TPathUse::puReadFile, ""},
      {Dir / "locked", TPathUse::puReadFile, ""},
      {Dir / "folder", TPathUse::puReadFile, "it is a folder"},
      {Missing, TPathUse::puReadFile, "it does not exist"},
      {"/dev/null", TPathUse::puReadFile, "it is not a regular file"},
      {Dir / "file", TPathUse::puWriteFile, ""},
      {Missing, TPathUse::puWriteFile, ""},
      {Dir / "folder", TPathUse::puWriteFile, "it is a folder"},
      {Dir / "locked", TPathUse::puWriteFile, "it is read-only"},
      {Missing + "/new.ini", TPathUse::puWriteFile, "its folder " + Missing + " does not exist"},
      {Dir / "file/new.ini", TPathUse::puWriteFile,
       "its folder " + (Dir / "file") + " is not a folder"},
      {"", TPathUse::puWriteFile, "no name is given"},
      {Dir / "folder", TPathUse::puWriteFolder, ""},
      {Dir / "file", TPathUse::puWriteFolder, "it is not a folder"},
      {Missing, TPathUse::puWriteFolder, "it does not exist"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(PathUnusableReason(Case.Path, Case.Use), Case.Reason)
        << Case.Path << " use " << static_cast<int>(Case.Use);
  }
}

TEST(PathKindsTest, AFolderWithoutWritePermissionRefusesAllButRoot) {
  TempDir Dir;
  fs::create_directories(Dir / "folder");
  ::chmod((Dir / "folder").c_str(), 0555);
  const std::string Expected = ::geteuid() == 0 ? "" : "it cannot be written: Permission denied";
  EXPECT_EQ(PathUnusableReason(Dir / "folder", TPathUse::puWriteFolder), Expected);
  EXPECT_EQ(PathUnusableReason(Dir / "folder/new.ini", TPathUse::puWriteFile),
            Expected.empty()
                ? ""
                : "its folder " + (Dir / "folder") + " cannot be written: Permission denied");
  ::chmod((Dir / "folder").c_str(), 0755);
}

}  // namespace
}  // namespace vorlex::testing
