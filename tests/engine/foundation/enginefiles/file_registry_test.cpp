// The file registry's rules: one object per name, use counts, what the last
// close does to disk, temporary and in-memory files, and the error codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/files/base_file.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/os/os_identity.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

namespace fs = std::filesystem;

class FileRegistryTest : public ::testing::Test {
 protected:
  std::string DiskName(const std::string& Name) const { return (Directory / Name).string(); }

  static void Touch(const std::string& Name, const std::string& Contents = "data") {
    std::ofstream(Name, std::ios::binary) << Contents;
  }

  TDataEngine& Engine = DataEngine();
  testing::TempDir Scratch;
  fs::path Directory{Scratch.Path()};
};

// Every refusal of the registry, with the state that leads to it.
TEST_F(FileRegistryTest, RefusalsAndTheirCodes) {
  TBaseFile* Open = nullptr;
  const int OpenHandle = CreateFile(Engine, "memory/held.dat", true, Open, false, false);
  ASSERT_GT(OpenHandle, 0);
  TBaseFile* Closed = nullptr;
  const int ClosedHandle = CreateFile(Engine, "memory/idle.dat", true, Closed, false, false);
  ASSERT_EQ(CloseFile(Engine, Closed, true, ClosedHandle), 0);
  bool ReadOnlyAttribute = false;
  bool ReadOnly = false;
  TBaseFile* File = nullptr;

  struct TCase {
    const char* What;
    int Result;
    int Expected;
  };
  const TCase Cases[] = {
      {"open an unregistered in-memory name",
       OpenFile(Engine, "memory/none.dat", true, File, ReadOnlyAttribute, ReadOnly, false, false,
                false),
       -11010},
      {"open a missing disk file",
       OpenFile(Engine, DiskName("none.dat"), false, File, ReadOnlyAttribute, ReadOnly, false,
                false, false),
       -11010},
      {"create over an open file", CreateFile(Engine, "memory/held.dat", true, File, false, false),
       -11013},
      {"open exclusively what is open (the creator holds it exclusively)",
       OpenFile(Engine, "MEMORY/HELD.DAT ", true, File, ReadOnlyAttribute, ReadOnly, false, false,
                false),
       -11013},
      {"delete an open file", DeleteFile(Engine, "memory/held.dat", true), -11013},
      {"rename an open file", RenameFile(Engine, "memory/held.dat", true, "memory/new.dat"),
       -11013},
      {"rename onto a registered name",
       RenameFile(Engine, "memory/idle.dat", true, "memory/held.dat"), -11013},
      {"rename an unregistered in-memory name",
       RenameFile(Engine, "memory/none.dat", true, "memory/new.dat"), -11010},
      {"delete an unregistered in-memory name", DeleteFile(Engine, "memory/none.dat", true),
       -11010},
      {"close a file whose handles are all closed", CloseFile(Engine, Closed, true, ClosedHandle),
       -11010},
      {"close a file of the other list", CloseFile(Engine, Open, false, OpenHandle), -11010},
      {"delete a missing disk file", DeleteFile(Engine, DiskName("none.dat"), false), -11010},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(Case.Result, Case.Expected) << Case.What;

  int Index = 0;
  EXPECT_TRUE(FindFile(Engine, "memory/held.dat", true, Index));  // still registered
  EXPECT_EQ(CloseFile(Engine, Open, true, OpenHandle), 0);
  EXPECT_EQ(DeleteFile(Engine, "memory/held.dat", true), 0);
  EXPECT_EQ(DeleteFile(Engine, "memory/idle.dat", true), 0);
  EXPECT_FALSE(FindFile(Engine, "memory/idle.dat", true, Index));
}

TEST_F(FileRegistryTest, OneObjectPerNameSharedByHandles) {
  const std::string Name = DiskName("shared.dat");
  Touch(Name);
  bool ReadOnlyAttribute = true;
  bool ReadOnly = false;
  TBaseFile* First = nullptr;
  TBaseFile* Second = nullptr;
  const int A =
      OpenFile(Engine, Name, false, First, ReadOnlyAttribute, ReadOnly, false, false, false);
  const int B = OpenFile(Engine, " " + Name + " ", false, Second, ReadOnlyAttribute, ReadOnly,
                         false, false, false);
  ASSERT_GT(A, 0);
  ASSERT_GT(B, 0);
  EXPECT_NE(A, B);
  EXPECT_EQ(First, Second);
  EXPECT_EQ(First->OpenCount, 2);
  EXPECT_FALSE(ReadOnlyAttribute);
  EXPECT_FALSE(ReadOnly);
  // A shared file refuses an exclusive opener.
  TBaseFile* Third = nullptr;
  EXPECT_EQ(OpenFile(Engine, Name, false, Third, ReadOnlyAttribute, ReadOnly, true, false, false),
            -11013);
  EXPECT_EQ(CloseFile(Engine, First, false, A), 0);
  int Index = 0;
  EXPECT_TRUE(FindFile(Engine, Name, false, Index));
  EXPECT_EQ(CloseFile(Engine, First, false, B), 0);
  // The last close frees a disk file's object but leaves the file.
  EXPECT_FALSE(FindFile(Engine, Name, false, Index));
  EXPECT_TRUE(fs::exists(Name));
  EXPECT_TRUE(FileExists(Engine, Name, false, false));
}

// All openers of a disk file share one system handle, so each one hears
// whether it may write through it, whatever it asked for.
TEST_F(FileRegistryTest, ReadOnlyFollowsTheSharedHandle) {
  const std::string Name = DiskName("readonly.dat");
  Touch(Name);
  struct TCase {
    const char* What;
    bool FirstWish;
    bool SecondWish;
    bool FirstGets;
    bool SecondGets;
  };
  const TCase Cases[] = {
      {"read-only handle, read-write wish", true, false, true, true},
      {"read-write handle, read-only wish", false, true, false, true},
      {"read-write handle, read-write wish", false, false, false, false},
  };
  for (const TCase& Case : Cases) {
    bool Attribute = false;
    bool First = Case.FirstWish;
    bool Second = Case.SecondWish;
    TBaseFile* File = nullptr;
    const int A = OpenFile(Engine, Name, false, File, Attribute, First, false, false, false);
    const int B = OpenFile(Engine, Name, false, File, Attribute, Second, false, false, false);
    ASSERT_GT(A, 0);
    ASSERT_GT(B, 0);
    EXPECT_EQ(First, Case.FirstGets) << Case.What;
    EXPECT_EQ(Second, Case.SecondGets) << Case.What;
    // An opener told it may write can write.
    if (!Second) {
      EXPECT_EQ(File->Write(B, "x", 1), 1) << Case.What;
    }
    EXPECT_EQ(CloseFile(Engine, File, false, A), 0);
    EXPECT_EQ(CloseFile(Engine, File, false, B), 0);
  }
  // A file that nobody may write: every opener hears so.
  ::chmod(Name.c_str(), 0444);
  bool Attribute = false;
  bool First = false;
  bool Second = false;
  TBaseFile* File = nullptr;
  const int A = OpenFile(Engine, Name, false, File, Attribute, First, false, false, false);
  const int B = OpenFile(Engine, Name, false, File, Attribute, Second, false, false, false);
  EXPECT_TRUE(First);
  EXPECT_TRUE(Second);
  EXPECT_TRUE(Attribute);
  EXPECT_EQ(CloseFile(Engine, File, false, A), 0);
  EXPECT_EQ(CloseFile(Engine, File, false, B), 0);
}

TEST_F(FileRegistryTest, LastCloseOfTemporaryAndInMemoryFiles) {
  // A temporary disk file disappears with its last handle.
  const std::string Temporary = DiskName("temp.dat");
  TBaseFile* File = nullptr;
  int Handle = CreateFile(Engine, Temporary, false, File, true, false);
  ASSERT_GT(Handle, 0);
  EXPECT_TRUE(fs::exists(Temporary));
  EXPECT_EQ(CloseFile(Engine, File, false, Handle), 0);
  EXPECT_FALSE(fs::exists(Temporary));

  // An in-memory file keeps its contents between opens; a temporary one not.
  Handle = CreateFile(Engine, "memory/kept.dat", true, File, false, false);
  ASSERT_EQ(File->Write(Handle, "hello", 5), 5);
  EXPECT_EQ(CloseFile(Engine, File, true, Handle), 0);
  bool ReadOnlyAttribute = false;
  bool ReadOnly = false;
  TBaseFile* Again = nullptr;
  Handle = OpenFile(Engine, "memory/kept.dat", true, Again, ReadOnlyAttribute, ReadOnly, false,
                    false, false);
  ASSERT_GT(Handle, 0);
  EXPECT_EQ(Again, File);
  char Bytes[8] = {};
  EXPECT_EQ(Again->Read(Handle, Bytes, 8), 5);
  EXPECT_EQ(std::string(Bytes, 5), "hello");
  EXPECT_EQ(CloseFile(Engine, Again, true, Handle), 0);
  EXPECT_EQ(DeleteFile(Engine, "memory/kept.dat", true), 0);

  Handle = CreateFile(Engine, "memory/scratch.dat", true, File, true, false);
  EXPECT_EQ(CloseFile(Engine, File, true, Handle), 0);
  EXPECT_FALSE(FileExists(Engine, "memory/scratch.dat", true, false));
}

TEST_F(FileRegistryTest, RenameAndDeleteOnDiskAndInMemory) {
  const std::string Old = DiskName("old.dat");
  const std::string New = DiskName("new.dat");
  Touch(Old);
  EXPECT_EQ(RenameFile(Engine, Old, false, New), 0);
  EXPECT_FALSE(fs::exists(Old));
  EXPECT_TRUE(fs::exists(New));
  Touch(Old);
  EXPECT_LT(RenameFile(Engine, Old, false, New), 0);  // never replaces a file
  EXPECT_EQ(DeleteFile(Engine, New, false), 0);
  EXPECT_FALSE(fs::exists(New));

  // A renamed in-memory entry is found under its new name only, in order.
  TBaseFile* File = nullptr;
  for (const char* Name : {"memory/b.dat", "memory/d.dat", "memory/f.dat"}) {
    const int Handle = CreateFile(Engine, Name, true, File, false, false);
    ASSERT_EQ(CloseFile(Engine, File, true, Handle), 0);
  }
  EXPECT_EQ(RenameFile(Engine, "memory/b.dat", true, "memory/e.dat"), 0);
  int Index = 0;
  EXPECT_FALSE(FindFile(Engine, "memory/b.dat", true, Index));
  std::vector<std::string> Names;
  GetFileNames(Engine, true, "memory/*.dat", true, Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"d.dat", "e.dat", "f.dat"}));
  GetFileNames(Engine, true, "memory/e*", false, Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"e"}));
  for (const char* Name : {"memory/d.dat", "memory/e.dat", "memory/f.dat"}) {
    EXPECT_EQ(DeleteFile(Engine, Name, true), 0);
  }
}

TEST_F(FileRegistryTest, TemporaryNamesAreTakenExclusively) {
  const std::string Prefix =
      std::to_string(static_cast<std::int32_t>(OSGetThreadID())).substr(0, 5);
  const std::string Base = Directory.string() + "/" + Prefix;
  // Counter 0 is taken by a file that exists already.
  Touch(Base + "0.dat");
  const std::string First = GetTempFileName(Engine, Directory.string(), ".dat", false, false);
  EXPECT_EQ(First, Base + "1.dat");
  // The name is claimed by a new empty file that only this user may use.
  struct stat Status {};
  ASSERT_EQ(::stat(First.c_str(), &Status), 0);
  EXPECT_EQ(Status.st_size, 0);
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
  EXPECT_EQ(GetTempFileName(Engine, Directory.string() + "/", ".dat", false, false),
            Base + "2.dat");
  // The creator of a claimed name can still create it for itself.
  TBaseFile* File = nullptr;
  const int Handle = CreateFile(Engine, First, false, File, false, false);
  ASSERT_GT(Handle, 0);
  EXPECT_EQ(CloseFile(Engine, File, false, Handle), 0);

  // ... and as a temporary file, which must be new on disk: the empty file
  // that claimed the name gives way to it, and goes with its last handle.
  const std::string TempName = GetTempFileName(Engine, Directory.string(), ".tmp", false, false);
  ASSERT_TRUE(fs::exists(TempName));
  const int ScratchHandle = CreateFile(Engine, TempName, false, File, true, false);
  ASSERT_GT(ScratchHandle, 0);
  ASSERT_EQ(File->Write(ScratchHandle, "abc", 3), 3);
  EXPECT_EQ(CloseFile(Engine, File, false, ScratchHandle), 0);
  EXPECT_FALSE(fs::exists(TempName));
  // A temporary file still refuses a name that it did not claim.
  Touch(Base + "9.tmp");
  EXPECT_LT(CreateFile(Engine, Base + "9.tmp", false, File, true, false), 0);

  // In memory the name is claimed by an empty registered entry.
  const std::string Memory = GetTempFileName(Engine, "memory", ".idx", true, false);
  EXPECT_EQ(Memory, "memory/" + Prefix + "0.idx");
  EXPECT_TRUE(FileExists(Engine, Memory, true, false));
  EXPECT_EQ(GetTempFileName(Engine, "memory", ".idx", true, false), "memory/" + Prefix + "1.idx");
  EXPECT_EQ(DeleteFile(Engine, Memory, true), 0);
  EXPECT_EQ(DeleteFile(Engine, "memory/" + Prefix + "1.idx", true), 0);
}

// Threads opening and closing the same files keep the use counts exact: no
// handle is lost, no object is freed under an opener, and the last close
// unregisters the disk file. Temporary names never repeat across threads.
TEST_F(FileRegistryTest, ConcurrentOpenersKeepTheCountsExact) {
  const std::string Disk = DiskName("busy.dat");
  Touch(Disk);
  TBaseFile* Memory = nullptr;
  const int Created = CreateFile(Engine, "memory/busy.dat", true, Memory, false, false);
  ASSERT_EQ(Memory->Write(Created, "data", 4), 4);
  ASSERT_EQ(CloseFile(Engine, Memory, true, Created), 0);
  constexpr int Threads = 8;
  constexpr int Rounds = 300;
  std::vector<std::vector<std::string>> Names(Threads);
  std::vector<int> Failures(Threads, 0);
  std::vector<std::thread> Workers;
  for (int Worker = 0; Worker < Threads; ++Worker) {
    Workers.emplace_back([&, Worker] {
      for (int Round = 0; Round < Rounds; ++Round) {
        const bool InMemory = (Round + Worker) % 2 == 0;
        const std::string& Name = InMemory ? std::string("memory/busy.dat") : Disk;
        bool Attribute = false;
        bool ReadOnly = false;
        TBaseFile* File = nullptr;
        const int Handle =
            OpenFile(Engine, Name, InMemory, File, Attribute, ReadOnly, false, false, false);
        if (Handle <= 0 || File->Seek(Handle, 0, 2) != 4) ++Failures[Worker];
        if (Handle > 0 && CloseFile(Engine, File, InMemory, Handle) != 0) ++Failures[Worker];
        if (Round % 30 == 0) {
          Names[Worker].push_back(
              GetTempFileName(Engine, Directory.string(), ".tmp", false, false));
        }
      }
    });
  }
  for (std::thread& Worker : Workers) Worker.join();
  for (int Worker = 0; Worker < Threads; ++Worker) EXPECT_EQ(Failures[Worker], 0) << Worker;
  int Index = 0;
  EXPECT_FALSE(FindFile(Engine, Disk, false, Index));
  ASSERT_TRUE(FindFile(Engine, "memory/busy.dat", true, Index));
  EXPECT_EQ(Engine.GetMemoryFiles()[static_cast<std::size_t>(Index)]->OpenCount, 0);
  std::set<std::string> Unique;
  for (const auto& List : Names) {
    for (const std::string& Name : List) EXPECT_TRUE(Unique.insert(Name).second) << Name;
  }
  EXPECT_EQ(DeleteFile(Engine, "memory/busy.dat", true), 0);
}

}  // namespace
}  // namespace vorlex
