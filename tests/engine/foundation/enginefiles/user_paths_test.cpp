// The checks of paths a user gives: every kind of entry against each use,
// refused with the code that says what stands there and the path as given,
// without anything made and without a pipe blocking the check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/foundation/enginefiles/user_paths.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

namespace fs = std::filesystem;

// What a check threw, cut down to the three values compared here. The default value, code 0 with
// both names empty, stands for a check that passed.
struct TRefusal {
  int Code = 0;
  std::string Table, Database;
  bool operator==(const TRefusal&) const = default;
};

// GoogleTest finds this by argument lookup in the type's own namespace and uses it when an
// EXPECT_EQ fails, so a mismatch shows the code and names.
void PrintTo(const TRefusal& R, std::ostream* Out) {
  *Out << "{" << R.Code << ", '" << R.Table << "', '" << R.Database << "'}";
}

// Runs one check and turns its outcome into a value, so passing and refusing are compared the same
// way. Only engine errors are turned into a TRefusal; another exception leaves the helper and
// fails the test.
TRefusal RefusalOf(const std::function<void()>& Check) {
  try {
    Check();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.ErrorTableName, E.ErrorDatabaseName};
  }
  return {};
}

class UserPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(Dir / "file.txt") << "x";
    fs::create_directory(Dir / "folder");
    // No process opens the other end, so a check that opened the pipe in blocking mode would hang
    // the test. A failed ASSERT in SetUp keeps the test body from running without the pipe.
    ASSERT_EQ(::mkfifo((Dir / "pipe").c_str(), 0600), 0);
  }
  std::string At(const std::string& Name) const { return Dir / Name; }

  testing::TempDir Dir;
};

TEST_F(UserPathsTest, FilesAreRefusedByWhatStandsThere) {
  // A file to write may be new, but its folder must exist: "new.txt" passes for writing while
  // "missing/new.txt" gives VORLEX_OSENOENT. A plain file used as a folder, as in
  // "file.txt/new.txt", counts as not found too.
  const struct {
    const char* Name;
    int ToRead, ToWrite;  // 0: passes
  } Cases[] = {
      {"file.txt", 0, 0},
      {"new.txt", VORLEX_OSENOENT, 0},
      {"folder", VORLEX_OSEACCES, VORLEX_OSEACCES},
      {"folder/", VORLEX_OSEACCES, VORLEX_OSEACCES},
      {"pipe", VORLEX_OSENODEV, VORLEX_OSENODEV},
      {"missing/new.txt", VORLEX_OSENOENT, VORLEX_OSENOENT},
      {"file.txt/new.txt", VORLEX_OSENOENT, VORLEX_OSENOENT},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = At(Case.Name);
    const auto Expected = [&](int Code) {
      // File checks report the path as the table name and leave the database name empty.
      return Code == 0 ? TRefusal{} : TRefusal{Code, Path, ""};
    };
    EXPECT_EQ(RefusalOf([&] { CheckFileToRead(Path); }), Expected(Case.ToRead));
    EXPECT_EQ(RefusalOf([&] { CheckFileToWrite(Path); }), Expected(Case.ToWrite));
  }
  // A bare name is one of the current folder.
  EXPECT_EQ(RefusalOf([&] { CheckFileToWrite("no-such-file-here.txt"); }), TRefusal{});
  const auto Entries = fs::directory_iterator(Dir.Path());
  // The three entries are the ones SetUp made, so the write checks on "new.txt" created nothing in
  // the folder.
  EXPECT_EQ(std::distance(fs::begin(Entries), fs::end(Entries)), 3) << "nothing made";
}

TEST_F(UserPathsTest, FoldersAreRefusedNamingTheDatabase) {
  // MayBeMissing changes only the "missing" row, from VORLEX_OSENOENT to a pass. "file.txt/below"
  // stays refused with it, because its parent is no folder. The pipe gives VORLEX_OSEACCES here,
  // not the VORLEX_OSENODEV of the file checks.
  const struct {
    const char* Name;
    int Code, CodeMayBeMissing;
  } Cases[] = {
      {"folder", 0, 0},
      {"folder/", 0, 0},
      {"missing", VORLEX_OSENOENT, 0},
      {"file.txt", VORLEX_OSEACCES, VORLEX_OSEACCES},
      {"pipe", VORLEX_OSEACCES, VORLEX_OSEACCES},
      {"file.txt/below", VORLEX_OSENOENT, VORLEX_OSENOENT},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = At(Case.Name);
    for (const bool MayBeMissing : {false, true}) {
      const int Code = MayBeMissing ? Case.CodeMayBeMissing : Case.Code;
      const auto Expected = [&](const std::string& Shown) {
        // Folder checks put the same text in both the table and the database name.
        return Code == 0 ? TRefusal{} : TRefusal{Code, Shown, Shown};
      };
      const TFolderCheck AsPath{.MayBeMissing = MayBeMissing};
      // With ShownName set the error carries "Sales" and not the path; AsPath leaves it at its
      // default and the path is shown.
      const TFolderCheck AsName{.ShownName = "Sales", .MayBeMissing = MayBeMissing};
      EXPECT_EQ(RefusalOf([&] { CheckFolder(Path, AsPath); }), Expected(Path));
      EXPECT_EQ(RefusalOf([&] { CheckFolder(Path, AsName); }), Expected("Sales"));
    }
  }
  EXPECT_EQ(RefusalOf([&] { CheckFolder(""); }), TRefusal{}) << "the current folder";
}

}  // namespace
}  // namespace vorlex
