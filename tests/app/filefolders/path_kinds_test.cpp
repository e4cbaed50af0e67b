// What the program asks of a path before it uses it: each use refuses the
// paths of the wrong kind with a clause that says why, and permission bits
// decide for root too (as the engine judges its table files); the folders
// the program makes name the folder that stops them.

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Permission bits decide for root as for any other user: a folder nobody
// may add to and a file nobody may read are refused alike.
TEST(PathKindsTest, WithoutPermissionBitsEveryUserIsRefusedAlike) {
  TempDir Dir;
  fs::create_directories(Dir / "folder");
  ::chmod((Dir / "folder").c_str(), 0555);
  WriteText(Dir / "sealed", "text");
  ::chmod((Dir / "sealed").c_str(), 0);
  EXPECT_EQ(PathUnusableReason(Dir / "folder", TPathUse::puWriteFolder),
            "it cannot be written: Permission denied");
  EXPECT_EQ(PathUnusableReason(Dir / "folder/new.ini", TPathUse::puWriteFile),
            "its folder " + (Dir / "folder") + " cannot be written: Permission denied");
  EXPECT_EQ(PathUnusableReason(Dir / "sealed", TPathUse::puReadFile),
            "it cannot be read: Permission denied");
  ::chmod((Dir / "folder").c_str(), 0755);
}

// A missing folder is made with the folders above it; one that cannot be
// made says which folder stopped it and why, and nothing is made.
TEST(PathKindsTest, AMissingFolderIsMadeOrTheFolderThatStopsItIsNamed) {
  TempDir Dir;
  fs::create_directories(Dir / "sealed");
  ::chmod((Dir / "sealed").c_str(), 0555);
  WriteText(Dir / "file", "text");
  const std::string Sealed = Dir / "sealed";
  struct TCase {
    std::string Path;
    std::string Reason;
    bool Folder;  // a folder stands under Path afterwards
  };
  const TCase Cases[] = {
      {Dir / "new/deeper/", "", true},
      {Dir / "new", "", true},
      {Dir / "file", "", false},
      {Sealed + "/data",
       "it cannot be created (its folder " + Sealed + " cannot be written: Permission denied)",
       false},
      {Sealed + "/home/data",
       "it cannot be created (the folder " + Sealed +
           " above it cannot be written: Permission denied)",
       false},
      {Dir / "file/data",
       "it cannot be created (its folder " + (Dir / "file") + " is not a folder)", false},
      {Dir / "file/home/data",
       "it cannot be created (the folder " + (Dir / "file") + " above it is not a folder)", false},
      {"", "no name is given", false},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(MakeMissingFolder(Case.Path), Case.Reason) << Case.Path;
    EXPECT_EQ(fs::is_directory(Case.Path), Case.Folder) << Case.Path;
  }
  EXPECT_TRUE(fs::is_empty(Sealed));
  ::chmod(Sealed.c_str(), 0755);
}

}  // namespace
}  // namespace vorlex::testing
