// A watched name answers as a fresh look by the whole path would, whatever
// happens to the file under it between looks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/os/files/os_file_identity.h"
#include "engine/foundation/os/files/os_watched_name.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

void Write(const std::string& Path, std::size_t Size) {
  std::ofstream(Path, std::ios::binary) << std::string(Size, 'x');
}

// The watched look and the look by path, which must agree.
struct TLook {
  bool Found = false;
  TOSFileIdentity Identity;
  std::int64_t Size = -1;
};

TLook Watched(TOSWatchedName& Watch, const std::string& Name) {
  TLook Look;
  Look.Found = Watch.IdentityAt(Name, Look.Identity, Look.Size);
  return Look;
}

TLook ByPath(const std::string& Name) {
  TLook Look;
  Look.Found = OSFileIdentityAt(Name, Look.Identity, Look.Size);
  return Look;
}

void ExpectSame(TOSWatchedName& Watch, const std::string& Name, bool Found) {
  const TLook A = Watched(Watch, Name);
  const TLook B = ByPath(Name);
  ASSERT_EQ(A.Found, Found) << Name;
  ASSERT_EQ(B.Found, Found) << Name;
  if (Found) {
    EXPECT_EQ(A.Identity, B.Identity) << Name;
    EXPECT_EQ(A.Size, B.Size) << Name;
  }
}

TEST(WatchedName, FollowsTheFileUnderTheNameThroughItsLife) {
  TempDir Dir;
  const std::string Name = Dir / "table.vjn";
  TOSWatchedName Watch;
  ExpectSame(Watch, Name, false);  // not there yet: the handle is kept anyway
  Write(Name, 0);
  ExpectSame(Watch, Name, true);
  Write(Name, 700);
  ExpectSame(Watch, Name, true);
  EXPECT_EQ(Watched(Watch, Name).Size, 700);
  fs::remove(Name);
  ExpectSame(Watch, Name, false);
  // A new file moved in under the name.
  Write(Dir / "other", 3);
  fs::rename(Dir / "other", Name);
  ExpectSame(Watch, Name, true);
  // A directory under the name is no file.
  fs::remove(Name);
  fs::create_directory(Name);
  ExpectSame(Watch, Name, false);
}

TEST(WatchedName, AnotherNameOrAMissingDirectoryIsLookedAtAfresh) {
  TempDir Dir;
  TempDir Other;
  TOSWatchedName Watch;
  Write(Dir / "a.vjn", 1);
  Write(Other / "a.vjn", 2);
  ExpectSame(Watch, Dir / "a.vjn", true);
  ExpectSame(Watch, Other / "a.vjn", true);
  EXPECT_EQ(Watched(Watch, Other / "a.vjn").Size, 2);
  EXPECT_EQ(Watched(Watch, Dir / "a.vjn").Size, 1);
  // A directory that does not exist (yet): every look goes by the path.
  const std::string Later = Dir / "later/b.vjn";
  ExpectSame(Watch, Later, false);
  fs::create_directory(Dir / "later");
  Write(Later, 5);
  ExpectSame(Watch, Later, true);
  for (const std::string& Odd : {std::string(), std::string("/"), Dir / ".."})
    EXPECT_EQ(Watched(Watch, Odd).Found, ByPath(Odd).Found) << Odd;
}

}  // namespace
}  // namespace vorlex
