// One opener's view of a file: errors raised with the file's name, short
// reads, positions and sizes, byte-range locks between two openers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/errors/engine_error.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

// The code and table context of the engine error that Action raises; 0 when
// it raises none.
template <class TAction>
std::pair<int, std::string> RaisedBy(TAction Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& Error) {
    return {Error.ErrorCode, Error.ErrorTableName};
  }
  return {0, ""};
}

TEST(EngineFile, ErrorsNameTheFile) {
  const testing::TempDir Scratch;
  const std::string Missing = Scratch / "no-such-file.dat";
  TEngineFile File;
  File.FileName = Missing;
  char Bytes[4] = {};
  using TRaised = std::pair<int, std::string>;
  EXPECT_EQ(RaisedBy([&] { File.OpenFile(); }), TRaised(11010, Missing));
  EXPECT_EQ(RaisedBy([&] { File.Read(Bytes, 4, true); }), TRaised(9217, Missing));
  EXPECT_EQ(RaisedBy([&] { File.Write(Bytes, 4); }), TRaised(9218, Missing));
  EXPECT_EQ(RaisedBy([&] { File.DeleteFile(); }), TRaised(11010, Missing));
  EXPECT_EQ(File.Seek(10, 0), 0);
  EXPECT_EQ(File.GetSize(), 0);
  EXPECT_FALSE(File.LockRegion(true, 0, 1));
  EXPECT_FALSE(File.Flush());
  EXPECT_FALSE(File.IsOpen);
}

TEST(EngineFile, ReadsWritesAndPositions) {
  TEngineFile File;
  File.FileName = "memory/engine-file.dat";
  File.InMemory = true;
  File.Temporary = true;
  EXPECT_GT(File.CreateFile(), 0);
  EXPECT_TRUE(File.IsOpen);
  EXPECT_EQ(File.Write("0123456789", 10), 10);
  EXPECT_EQ(File.Seek(4, 0), 4);
  EXPECT_EQ(File.GetSize(), 10);
  EXPECT_EQ(File.GetPos(), 4);  // the size leaves the position alone
  char Bytes[16] = {};
  EXPECT_EQ(File.Read(Bytes, 16, true), 6);  // a short read when allowed
  EXPECT_EQ(std::string(Bytes, 6), "456789");
  File.Seek(8, 0);
  EXPECT_EQ(RaisedBy([&] { File.Read(Bytes, 4, false); }).first, 9217);
  EXPECT_EQ(File.Seek(-3, 2), 7);

  // A created file is held exclusively: a second opener is refused.
  TEngineFile Other;
  Other.FileName = "MEMORY/ENGINE-FILE.DAT";
  Other.InMemory = true;
  EXPECT_EQ(RaisedBy([&] { Other.OpenFile(); }).first, 11013);  // created exclusively
  File.CloseFile();
  EXPECT_FALSE(File.Exists());  // temporary: gone with its last handle
}

TEST(EngineFile, RenameFollowsTheFile) {
  TEngineFile File;
  File.FileName = "memory/before.dat";
  File.InMemory = true;
  File.CreateFile();
  File.Write("x", 1);
  File.CloseFile();
  File.RenameFile("memory/after.dat");
  EXPECT_EQ(File.FileName, "memory/after.dat");
  File.OpenFile();
  EXPECT_EQ(File.GetSize(), 1);
  EXPECT_TRUE(File.LockRegion(true, 100, 10));
  TEngineFile Second;
  Second.FileName = "memory/after.dat";
  Second.InMemory = true;
  Second.OpenFile();
  EXPECT_FALSE(Second.LockRegion(true, 105, 1));
  EXPECT_TRUE(File.LockRegion(false, 100, 10));
  EXPECT_TRUE(Second.LockRegion(true, 105, 1));
  EXPECT_TRUE(Second.LockRegion(false, 105, 1));
  Second.CloseFile();
  File.CloseFile();
  File.DeleteFile();
  EXPECT_FALSE(File.Exists());
}

}  // namespace
}  // namespace vorlex
