// Attributes, ages, sizes, time stamps, kinds of entries, listings and
// temporary names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_listing.h"
#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/files/os_temp_file_name.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Creates the file, or empties an existing one, and fills it with Size bytes.
void Touch(const std::string& Path, std::size_t Size = 0) {
  std::ofstream(Path, std::ios::binary) << std::string(Size, 'x');
}

// Sets a file's modification time with the standard tool, in local time.
void SetModified(const std::string& Path, const std::string& When) {
  // The time carries no zone, so touch reads it as local time. The path is not quoted and must
  // hold no spaces.
  std::string command = "touch -m -d '" + When + "' " + Path;
  // A failed assertion returns only from this helper; the calling test goes on.
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(FileInfo, Attributes) {
  TempDir dir;
  Touch(dir / "rw.dat");
  Touch(dir / "ro.dat");
  // This replaces the whole mode, leaving no write bit for anyone, which is what the read-only
  // attribute 1 below reports.
  fs::permissions(dir / "ro.dat", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(OSFileAttr(dir / "rw.dat"), 0);
  EXPECT_EQ(OSFileAttr(dir / "ro.dat"), 1);
  EXPECT_EQ(OSFileAttr(dir / "missing.dat"), -1);
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
}

// Judged by the permission bits, as the read-only attribute is: root, who
// may write any of these, is told the same as everyone else.
TEST(FileInfo, AReadOnlyFileOrFolderKeepsItsFilesFromBeingReplaced) {
  TempDir dir;
  fs::create_directory(dir / "open");
  fs::create_directory(dir / "shut");
  Touch(dir / "open/rw.dat");
  Touch(dir / "open/ro.dat");
  Touch(dir / "shut/rw.dat");
  fs::permissions(dir / "open/ro.dat", fs::perms::owner_read | fs::perms::group_read);
  // This comes after the files are made, since creating shut/rw.dat needs a writable folder. The
  // folder can still be searched, so its files are found, but its entries cannot be changed.
  fs::permissions(dir / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* Name;
    bool Replaceable;
  };
  // A name finds its file in any case; a missing file keeps nothing.
  for (const Case& Each : {Case{"open/rw.dat", true}, Case{"open/ro.dat", false},
                           Case{"open/RO.DAT", false}, Case{"open/missing.dat", true},
                           Case{"shut/rw.dat", false}, Case{"shut/missing.dat", true}}) {
    SCOPED_TRACE(Each.Name);
    // The file under shut has its own write bit and is refused for its folder's sake. A missing
    // name in the same folder is still replaceable.
    EXPECT_EQ(OSFileReplaceable(dir / Each.Name), Each.Replaceable);
  }
  // Gives the owner back the write permission needed to remove the folder's contents.
  fs::permissions(dir / "shut", fs::perms::owner_all);
}

TEST(FileInfo, ExistsCountsFilesOnly) {
  TempDir dir;
  Touch(dir / "file.dat");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(OSFileExists(dir / "file.dat"));
  EXPECT_FALSE(OSFileExists(dir / "folder"));
  EXPECT_FALSE(OSFileExists(dir / "missing"));
  // The name may be a wildcard pattern; here it matches file.dat.
  EXPECT_TRUE(OSFileExists(dir / "*.dat"));
}

TEST(FileInfo, AgeIsThePackedLocalDosTime) {
  TempDir dir;
  std::string path = dir / "aged.dat";
  Touch(path);
  SetModified(path, "2024-03-15 13:45:31");
  // 2024-03-15: (44 << 9) | (3 << 5) | 15; 13:45:31 -> (13 << 11) | (45 << 5) | 15.
  const std::uint32_t expected = ((44u << 9 | 3u << 5 | 15u) << 16) | (13u << 11 | 45u << 5 | 15u);
  // The year is stored as 2024 - 1980 = 44 and the seconds as 31 / 2 = 15. The date half is 0x586F
  // and the time half 0x6DAF, together 0x586F6DAF.
  EXPECT_EQ(static_cast<std::uint32_t>(OSFileAge(path)), expected);

  // 2024-03-15 is day 45366 from 1899-12-30; the 2-second step makes :31 into :30.
  const double expectedStamp = 45366 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
  // The time of day is 49530 seconds, so the stamp is about 45366.5733: whole days before the
  // point, the part of the day after it.
  EXPECT_DOUBLE_EQ(OSTimeStampOfFile(path), expectedStamp);

  fs::create_directory(dir / "folder");
  EXPECT_EQ(OSFileAge(dir / "folder"), -1);
  EXPECT_EQ(OSFileAge(dir / "missing"), -1);
  // A missing file gives 0.0 here, while the age call gives -1.
  EXPECT_EQ(OSTimeStampOfFile(dir / "missing"), 0.0);
}

TEST(FileInfo, FilesOlderThanDosTimesStillExist) {
  TempDir dir;
  std::string path = dir / "epoch.dat";
  Touch(path);
  // DOS dates begin in 1980, so this time cannot be packed and the age is -1, just as for a
  // missing file. An age of -1 therefore does not prove that a file is absent. The second of
  // January keeps the time after the epoch in every time zone.
  SetModified(path, "1970-01-02 00:00:00");
  EXPECT_EQ(OSFileAge(path), -1);
  EXPECT_TRUE(OSFileExists(path));
}

TEST(FileInfo, SizeOfFirstMatch) {
  TempDir dir;
  Touch(dir / "b.dat", 20);
  Touch(dir / "a.dat", 10);
  Touch(dir / ".hidden.dat", 5);
  EXPECT_EQ(OSSizeOfFile(dir / "b.dat"), 20);
  // A pattern gives the size of one file, the first in byte order, not a total: "." (0x2E) comes
  // before "a" (0x61).
  EXPECT_EQ(OSSizeOfFile(dir / "*.dat"), 5) << "hidden files count here; '.' sorts first";
  // "?" stands for exactly one character, so the hidden file drops out and a.dat comes before
  // b.dat, although b.dat was made first.
  EXPECT_EQ(OSSizeOfFile(dir / "?.dat"), 10);
  // No match gives 0, the same answer as an empty file.
  EXPECT_EQ(OSSizeOfFile(dir / "none.*"), 0);
}

// What stands under a name, asked of every kind of entry; a pipe with no
// reader answers at once. Missing says why in the last error.
TEST(FileInfo, PathKindNamesWhatStandsThere) {
  TempDir dir;
  Touch(dir / "file.dat");
  fs::create_directory(dir / "Folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "Folder", dir / "to-folder");
  // Links are followed, so this one, whose target does not exist, counts as missing, and to-folder
  // counts as a folder.
  fs::create_symlink(dir / "gone", dir / "dangling");
  const struct {
    std::string Name;
    TOSPathKind Kind;
    int Error;  // the last error of Missing and BelowFile
  } Cases[] = {
      {dir / "file.dat", TOSPathKind::File, 0},
      {dir / "FILE.DAT", TOSPathKind::File, 0},  // found in any case, as opens find it
      {dir / "file.dat/", TOSPathKind::File, 0},
      {dir / "Folder", TOSPathKind::Folder, 0},
      {dir / "Folder/", TOSPathKind::Folder, 0},
      {dir / "to-folder", TOSPathKind::Folder, 0},
      {dir / "pipe", TOSPathKind::Special, 0},
      {"/dev/null", TOSPathKind::Special, 0},
      {dir / "missing", TOSPathKind::Missing, ENOENT},
      {dir / "dangling", TOSPathKind::Missing, ENOENT},
      {dir / "file.dat/below", TOSPathKind::BelowFile, ENOTDIR},
      {"", TOSPathKind::Missing, ENOENT},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The kind is asked for in its own statement, because the last error read next must be the one
    // this call left.
    const TOSPathKind Kind = OSPathKind(Case.Name);
    // For the other kinds the last error is not read but taken as 0, so a value left by an earlier
    // call cannot fail the case.
    const int Error = Kind == TOSPathKind::Missing || Kind == TOSPathKind::BelowFile
                          ? static_cast<int>(OSLastError())
                          : 0;
    EXPECT_EQ(Kind, Case.Kind);
    EXPECT_EQ(Error, Case.Error);
  }
}

TEST(FileListing, SortedWithoutHiddenOrDirectories) {
  TempDir dir;
  // The names cover mixed case, a hidden file, another extension and no extension. Byte order puts
  // A.dat before a2.DAT, because capitals sort before small letters.
  for (const char* name : {"b.dat", "A.dat", "c.idx", "a2.DAT", ".secret.dat", "noext"}) {
    Touch(dir / name);
  }
  fs::create_directory(dir / "dir.dat");
  // The old entry shows that the call replaces the list rather than adding to it.
  std::vector<std::string> list = {"stale"};
  OSListFiles(list, dir / "*.dat", true);
  EXPECT_EQ(list, (std::vector<std::string>{"A.dat", "a2.DAT", "b.dat"}));
  OSListFiles(list, dir / "*.dat", false);
  // With false, the extension is dropped from each name, whatever its case: a2.DAT becomes a2.
  EXPECT_EQ(list, (std::vector<std::string>{"A", "a2", "b"}));
  OSListFiles(list, dir / "*.*", true);
  // "*.*" takes in names without a dot too, such as noext.
  EXPECT_EQ(list, (std::vector<std::string>{"A.dat", "a2.DAT", "b.dat", "c.idx", "noext"}));
  OSListFiles(list, dir / "?.DAT", true);
  // The pattern's case does not matter, but "?" is one character, so a2.DAT is left out.
  EXPECT_EQ(list, (std::vector<std::string>{"A.dat", "b.dat"}));
  // A missing folder gives an empty list, and the names from the call before are gone.
  OSListFiles(list, dir / "missing/*", true);
  EXPECT_TRUE(list.empty());
}

TEST(FileListing, AgreesWithTheShellOnTheSetOfNames) {
  TempDir dir;
  // 7919 and 1000 share no factor, so the 40 numbers are all different, and they come out of
  // order: 0, 919, 838, 757 and so on. The listing therefore has real sorting to do.
  for (int i = 0; i < 40; ++i) Touch(dir / ("t" + std::to_string(i * 7919 % 1000) + ".dat"));
  std::vector<std::string> list;
  OSListFiles(list, dir / "*.dat", true);
  std::string command = "cd " + dir.Path() + " && ls -1 *.dat | wc -l";
  // pclose is the deleter, so the pipe is closed even when the assertion below leaves the test
  // early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  int count = 0;
  ASSERT_EQ(std::fscanf(pipe.get(), "%d", &count), 1);
  EXPECT_EQ(static_cast<int>(list.size()), count);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
}

// The name is made of the first five digits of the thread number and a counter from 0: 1234567
// gives 12345 and then 0, so 123450.tmp. A shorter number is used whole, so 42 gives 420.dat.
TEST(TempFileNames, ThreadPrefixAndFirstFreeNumber) {
  TempDir dir;
  const std::string expected0 = dir / "123450.tmp";
  EXPECT_EQ(OSTempFileNameFor(1234567, dir.Path(), ".tmp"), expected0);
  Touch(expected0);
  // The first name is now taken, so the counter moves on to 1. The slash at the end of the folder
  // is not doubled.
  EXPECT_EQ(OSTempFileNameFor(1234567, dir.Path() + "/", ".tmp"), dir / "123451.tmp");
  fs::create_directory(dir / "123451.tmp");
  EXPECT_EQ(OSTempFileNameFor(1234567, dir.Path(), ".tmp"), dir / "123452.tmp")
      << "a directory takes the name as well";
  EXPECT_EQ(OSTempFileNameFor(42, dir.Path(), ".dat"), dir / "420.dat");
  const std::string mine = OSTempFileName(dir.Path(), ".tmp");
  // Searching backwards from position 0 can match only at the start, so this checks that the name
  // lies in the given folder.
  EXPECT_EQ(mine.rfind(dir.Path() + "/", 0), 0u);
  // The call only picks a free name and does not create the file.
  EXPECT_FALSE(fs::exists(mine));
}

}  // namespace
}  // namespace vorlex
