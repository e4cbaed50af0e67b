// Delete and rename by name: refused while another opener holds the file,
// never replacing an existing file, and names resolved without regard to case.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_listing.h"
#include "engine/foundation/os/os_errors.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::ReadText;
using testing::SecondProcess;
using testing::TempDir;
using testing::WriteText;
namespace fs = std::filesystem;

// Holds Path open (shared) in a child process for the lifetime of the object.
class HeldElsewhere {
 public:
  // The child opens the file, reports ready and keeps the handle until Release. Path is captured
  // by value, so the child has its own copy of the name. If the open fails, the child ends without
  // reporting ready, which is why tests assert Ready() before they rely on the hold.
  explicit HeldElsewhere(const std::string& Path)
      : FChild([Path](SecondProcess& self) {
          std::int32_t handle = OSFileOpen(Path, true, false, false, false);
          if (handle == -1) return false;
          self.Ready();
          self.WaitRelease();
          // The result of the close becomes the child's own result, which the tests check through
          // Release() returning 0.
          return OSFileClose(handle);
        }) {
    FReady = FChild.WaitReady();
  }
  bool Ready() const { return FReady; }
  // Ends the hold and returns the child's exit status. A test must call this before it retries the
  // refused operation, because the file stays held until then.
  int Release() { return FChild.Finish(); }

 private:
  SecondProcess FChild;
  bool FReady = false;
};

TEST(FileDelete, RefusedWhileAnotherProcessHoldsTheFile) {
  TempDir dir;
  std::string path = dir / "held.dat";
  WriteText(path, "x");
  HeldElsewhere holder(path);
  ASSERT_TRUE(holder.Ready());
  // The holder's open is shared and read-only, yet it still blocks the delete.
  EXPECT_FALSE(OSFileDelete(path));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_TRUE(OSFileDelete(path));
  EXPECT_FALSE(fs::exists(path));
}

// A hold within the same process must count too. POSIX record locks alone would not show it, since
// they never conflict between handles of one process.
TEST(FileDelete, RefusedWhileAnotherHandleOfThisProcessHoldsIt) {
  TempDir dir;
  std::string path = dir / "mine.dat";
  WriteText(path, "x");
  std::int32_t handle = OSFileOpen(path, true, false, false, false);
  EXPECT_FALSE(OSFileDelete(path));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  OSFileClose(handle);
  EXPECT_TRUE(OSFileDelete(path));
}

TEST(FileDelete, MissingFilesAndDirectories) {
  TempDir dir;
  EXPECT_FALSE(OSFileDelete(dir / "missing.dat"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
  // A missing folder on the way gives the same error as a missing file.
  EXPECT_FALSE(OSFileDelete(dir / "no-such-dir/missing.dat"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
  fs::create_directory(dir / "sub");
  EXPECT_FALSE(OSFileDelete(dir / "sub"));
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST(FileRename, NeverReplacesAnExistingFile) {
  TempDir dir;
  WriteText(dir / "old.dat", "old");
  WriteText(dir / "new.dat", "new");
  EXPECT_FALSE(OSFileRename(dir / "old.dat", dir / "new.dat"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  // NEW.DAT finds new.dat when case is ignored, so the target counts as existing. A bare rename on
  // a case-sensitive file system would have succeeded and left two spellings side by side.
  EXPECT_FALSE(OSFileRename(dir / "old.dat", dir / "NEW.DAT")) << "nor its other spelling";
  EXPECT_EQ(ReadText(dir / "new.dat"), "new");
  EXPECT_EQ(ReadText(dir / "old.dat"), "old");
  EXPECT_FALSE(fs::exists(dir / "NEW.DAT"));
}

TEST(FileRename, MovesTheFileAndKeepsItsContents) {
  TempDir dir;
  WriteText(dir / "old.dat", "payload");
  fs::create_directory(dir / "sub");
  ASSERT_TRUE(OSFileRename(dir / "old.dat", dir / "sub/new.dat"));
  EXPECT_FALSE(fs::exists(dir / "old.dat"));
  EXPECT_EQ(ReadText(dir / "sub/new.dat"), "payload");
  // The first rename took the source away, so a second one finds nothing to move.
  EXPECT_FALSE(OSFileRename(dir / "old.dat", dir / "other.dat"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
}

// Here the target name, looked up without regard to case, finds the source itself. That match must
// not be taken for an existing file in the way, or a file could never change the case of its name.
TEST(FileRename, ChangingOnlyTheCaseIsAllowed) {
  TempDir dir;
  WriteText(dir / "Table.dat", "t");
  ASSERT_TRUE(OSFileRename(dir / "Table.dat", dir / "table.dat"));
  EXPECT_TRUE(fs::exists(dir / "table.dat"));
  EXPECT_FALSE(fs::exists(dir / "Table.dat"));
}

TEST(FileRename, RefusedWhileAnotherProcessHoldsTheFile) {
  TempDir dir;
  std::string path = dir / "held.dat";
  WriteText(path, "x");
  HeldElsewhere holder(path);
  ASSERT_TRUE(holder.Ready());
  EXPECT_FALSE(OSFileRename(path, dir / "moved.dat"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  // The refused rename leaves nothing under the new name, and the same call succeeds once the
  // holder lets go.
  EXPECT_FALSE(fs::exists(dir / "moved.dat"));
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_TRUE(OSFileRename(path, dir / "moved.dat"));
}

TEST(FileReplace, PutsTheFileInPlaceOfTheExistingOneInAnySpelling) {
  TempDir dir;
  WriteText(dir / "Backup.vbk", "previous");
  WriteText(dir / "staged", "whole new");
  // The target is looked up in any case, so backup.VBK leads to Backup.vbk, and the staged
  // contents arrive under that existing spelling.
  ASSERT_TRUE(OSFileReplace(dir / "staged", dir / "backup.VBK"));
  EXPECT_EQ(ReadText(dir / "Backup.vbk"), "whole new");
  EXPECT_FALSE(fs::exists(dir / "staged"));
  EXPECT_FALSE(fs::exists(dir / "backup.VBK")) << "one entry, in the spelling it had";
  // No file to replace: a plain move.
  WriteText(dir / "staged", "first");
  ASSERT_TRUE(OSFileReplace(dir / "staged", dir / "fresh.vbk"));
  EXPECT_EQ(ReadText(dir / "fresh.vbk"), "first");
  // The call takes the name of a file but acts on the folder that holds it.
  EXPECT_TRUE(OSFlushFileDirectory(dir / "fresh.vbk"));
}

TEST(FileReplace, RefusalsLeaveBothFilesAsTheyWere) {
  TempDir dir;
  WriteText(dir / "staged", "new");
  WriteText(dir / "target", "old");
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(OSFileReplace(dir / "missing", dir / "target"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
  EXPECT_FALSE(OSFileReplace(dir / "staged", dir / "folder"))
      << "a directory is no file to replace";
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  // Replacing a file with itself is refused rather than treated as a success that does nothing.
  EXPECT_FALSE(OSFileReplace(dir / "staged", dir / "staged"));
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
  // A hold on either side is enough to refuse the replace. The holder lives inside the loop body,
  // so the first file is free again before the second is held.
  for (const char* Held : {"target", "staged"}) {
    SCOPED_TRACE(Held);
    HeldElsewhere holder(dir / Held);
    ASSERT_TRUE(holder.Ready());
    EXPECT_FALSE(OSFileReplace(dir / "staged", dir / "target"));
    EXPECT_EQ(OSLastNativeError(), VORLEX_OSEACCES);
    EXPECT_EQ(holder.Release(), 0);
  }
  // Read only after all the refusals, so one check covers every case above.
  EXPECT_EQ(ReadText(dir / "staged"), "new");
  EXPECT_EQ(ReadText(dir / "target"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // There is no such folder to flush, and that is reported as a failure.
  EXPECT_FALSE(OSFlushFileDirectory(dir / "no/such/dir/file"));
}

TEST(FileNames, AnotherCaseFindsTheFile) {
  TempDir dir;
  WriteText(dir / "activity.dat", "rows");
  // "\xC4" and "\xE4" are the cp1252 capital and small a with diaeresis.
  WriteText(dir / "\xC3\xA4rger.dat", "umlaut");  // on disk in UTF-8: "ärger.dat"

  std::int32_t handle = OSFileOpen(dir / "ACTIVITY.DAT", true, false, false, false);
  ASSERT_NE(handle, -1);
  char buffer[8] = {};
  // Eight bytes are asked for and the file has four. The rest of the zeroed buffer then ends the
  // string for the comparison below.
  EXPECT_EQ(OSFileRead(handle, buffer, 8), 4);
  EXPECT_STREQ(buffer, "rows");
  OSFileClose(handle);

  EXPECT_TRUE(OSFileExists(dir / "Activity.Dat"));
  // Capital \xC4 folds to small \xE4, which is \xC3\xA4 on disk, so the six bytes of "umlaut" are
  // found.
  EXPECT_EQ(OSSizeOfFile(dir / "\xC4RGER.DAT"), 6);
  EXPECT_TRUE(OSFileExists(dir / "\xE4rger.dat"));
  // The whole name has to match; a leading part of it is not enough.
  EXPECT_FALSE(OSFileExists(dir / "activity.da"));
}

TEST(FileNames, Cp1252NamesAreUtf8OnDiskThroughEveryCall) {
  TempDir dir;
  // cp1252 "\x80" is the euro sign; "\x9A" and "\x8A" are the small and
  // capital s with caron, a pair the Latin-1 range does not hold.
  const std::string created = "\x9Ak\x80.dat";
  // \x9A becomes the two bytes C5 A1 and \x80 the three bytes E2 82 AC, while "k" and ".dat" stay
  // as they are.
  const std::string onDisk = "\xC5\xA1k\xE2\x82\xAC.dat";  // "šk€.dat" in UTF-8
  std::int32_t handle = OSFileCreate(dir / created, false, false);
  ASSERT_NE(handle, -1);
  OSFileClose(handle);
  EXPECT_TRUE(fs::exists(dir / onDisk));

  // \x8A folds to \x9A and K to k; the euro sign has no case and matches as it is.
  handle = OSFileOpen(dir / "\x8AK\x80.DAT", false, false, false, false);
  EXPECT_NE(handle, -1) << "the capital form finds the file";
  OSFileClose(handle);
  std::vector<std::string> list;
  OSListFiles(list, dir / "*.dat", true);
  // The listing turns names back into cp1252, so a caller gets the very bytes it created the file
  // with.
  EXPECT_EQ(list, std::vector<std::string>{created});

  // The old name is found through its capital form, and the new one is written in UTF-8, each \xE9
  // as C3 A9.
  ASSERT_TRUE(OSFileRename(dir / "\x8AK\x80.DAT", dir / "\xE9t\xE9.dat"));
  EXPECT_TRUE(fs::exists(dir / "\xC3\xA9t\xC3\xA9.dat"));
  EXPECT_FALSE(fs::exists(dir / onDisk));
  // \xC9 is the capital of \xE9, so the delete also finds its file in the other case.
  ASSERT_TRUE(OSFileDelete(dir / "\xC9T\xC9.DAT"));
  EXPECT_TRUE(fs::is_empty(dir.Path()));

  // A name cp1252 cannot spell is listed with "?", but a real "?" in a name
  // never reaches it.
  WriteText(dir / "\xE2\x98\x83.dat", "snowman");
  OSListFiles(list, dir / "*.dat", true);
  EXPECT_EQ(list, std::vector<std::string>{"?.dat"});
  EXPECT_EQ(OSFileOpen(dir / "?.dat", true, false, false, false), -1);
}

TEST(FileNames, CreateReusesAnExistingSpelling) {
  TempDir dir;
  WriteText(dir / "clients.dat", "old");
  std::int32_t handle = OSFileCreate(dir / "CLIENTS.DAT", false, false);
  ASSERT_NE(handle, -1);
  OSFileClose(handle);
  EXPECT_EQ(ReadText(dir / "clients.dat"), "") << "the existing file is emptied";
  EXPECT_FALSE(fs::exists(dir / "CLIENTS.DAT")) << "no second spelling appears";
}

// Two names that differ only in case must exist side by side here, so the test needs a
// case-sensitive file system.
TEST(FileNames, ExactSpellingWinsOverOtherCases) {
  TempDir dir;
  WriteText(dir / "a.dat", "lower");
  WriteText(dir / "A.dat", "upper");
  std::string resolved;
  ASSERT_TRUE(ResolveExistingFileName(dir / "a.dat", resolved));
  EXPECT_EQ(resolved, dir / "a.dat");
  // No file is spelled A.DAT, and both files match it when case is ignored. "A" (0x41) sorts
  // before "a" (0x61), so A.dat is chosen.
  ASSERT_TRUE(ResolveExistingFileName(dir / "A.DAT", resolved));
  EXPECT_EQ(resolved, dir / "A.dat") << "several matches: the smallest in byte order";
}

TEST(FileNames, TableNamesStayInsideTheirDirectory) {
  struct Case {
    const char* Name;
    bool Valid;
  };
  // A single dot is allowed, but two in a row are refused anywhere, even in the harmless-looking
  // "a..b". Both kinds of slash and the empty name are refused as well.
  const Case cases[] = {{"activity", true}, {"my table", true}, {"x.y", true},
                        {"", false},        {"../etc", false},  {"a/b", false},
                        {"a\\b", false},    {"..", false},      {"a..b", false}};
  for (const Case& c : cases) EXPECT_EQ(OSValidTableName(c.Name), c.Valid) << c.Name;
}

TEST(FileNames, EmbeddedNulIsRefused) {
  TempDir dir;
  WriteText(dir / "a.dat", "x");
  std::string name = dir / "a.dat";
  // The length 8 counts the NUL and the seven characters of ".hidden"; without it the string would
  // end at the NUL and be empty. Read as a C string, the whole name would stop at a.dat, an
  // existing file, so a call that missed the NUL would reach that file.
  name += std::string("\0.hidden", 8);
  EXPECT_EQ(OSFileOpen(name, true, false, false, false), -1);
  EXPECT_EQ(OSFileCreate(name, false, false), -1);
  EXPECT_FALSE(OSFileDelete(name));
  EXPECT_TRUE(fs::exists(dir / "a.dat"));
}

}  // namespace
}  // namespace vorlex
