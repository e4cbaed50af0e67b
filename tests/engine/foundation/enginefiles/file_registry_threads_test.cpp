// The file registry under many threads at once, as the server's connection
// threads use it: creating, opening, closing and deleting the same names and
// names of their own, on disk and in memory, and taking temporary names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/files/base_file.h"
#include "engine/foundation/files/file_compare.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

namespace fs = std::filesystem;

constexpr int Refused = -static_cast<int>(VORLEX_OSEACCES);
constexpr int Missing = -static_cast<int>(VORLEX_OSENOENT);
constexpr int SharedNames = 3;
const std::string Contents = "abcd";

class FileRegistryThreadsTest : public ::testing::Test {
 protected:
  std::string SharedName(int Index, bool InMemory) const {
    const std::string Leaf = "shared" + std::to_string(Index) + ".dat";
    return InMemory ? "memory/" + Leaf : (Directory / Leaf).string();
  }

  // Creates Name anew with Contents, as every creator below does.
  int CreateWithContents(const std::string& Name, bool InMemory, bool Temporary) {
    TBaseFile* File = nullptr;
    const int Handle = CreateFile(Engine, Name, InMemory, File, Temporary, false);
    if (Handle <= 0) return Handle;
    const bool Written = File->Write(Handle, Contents.data(), 4) == 4;
    const int Closed = CloseFile(Engine, File, InMemory, Handle);
    return Written && Closed == 0 ? Handle : -1;
  }

  TDataEngine Engine;
  testing::TempDir Scratch;
  fs::path Directory{Scratch.Path()};
};

// Every thread mixes the registry's operations on a few shared names; the
// answers are only those the registry's rules allow, and a file that opens is
// always whole, because a creator holds its new file exclusively until it has
// written it. A temporary name is never held by two threads at once and a
// temporary file is gone after its close. Afterwards nothing is left open or registered
// out of order.
TEST_F(FileRegistryThreadsTest, MixedOperationsOnSharedAndOwnNames) {
  for (int Index = 0; Index < SharedNames; ++Index) {
    for (bool InMemory : {false, true}) {
      ASSERT_GT(CreateWithContents(SharedName(Index, InMemory), InMemory, false), 0);
    }
  }
  constexpr int Threads = 8;
  constexpr int Rounds = 150;
  std::mutex ReportLock;
  std::vector<std::string> Unexpected;
  // Temporary names handed out and not yet given back by their close.
  std::set<std::string> LiveTempNames;
  std::vector<std::string> TempNames;
  auto Report = [&](const std::string& What, int Result) {
    std::lock_guard<std::mutex> Guard(ReportLock);
    Unexpected.push_back(What + " -> " + std::to_string(Result));
  };

  std::vector<std::thread> Workers;
  for (int Worker = 0; Worker < Threads; ++Worker) {
    Workers.emplace_back([&, Worker] {
      std::mt19937 Random(static_cast<unsigned>(Worker) * 7919u + 1u);
      for (int Round = 0; Round < Rounds; ++Round) {
        const bool InMemory = Random() % 2 == 0;
        const std::string Name = SharedName(static_cast<int>(Random() % SharedNames), InMemory);
        switch (Random() % 5) {
          case 0: {
            const int Result = CreateWithContents(Name, InMemory, false);
            if (Result <= 0 && Result != Refused) Report("create " + Name, Result);
            break;
          }
          case 1: {
            bool Attribute = false;
            bool ReadOnly = false;
            TBaseFile* File = nullptr;
            const int Handle =
                OpenFile(Engine, Name, InMemory, File, Attribute, ReadOnly, false, false, false);
            if (Handle > 0) {
              char Read[4] = {};
              if (File->Seek(Handle, 0, 2) != 4 || File->Seek(Handle, 0, 0) != 0 ||
                  File->Read(Handle, Read, 4) != 4 || std::string(Read, 4) != Contents) {
                Report("partial file " + Name, Handle);
              }
              const int Closed = CloseFile(Engine, File, InMemory, Handle);
              if (Closed != 0) Report("close " + Name, Closed);
            } else if (Handle != Refused && Handle != Missing) {
              Report("open " + Name, Handle);
            }
            break;
          }
          case 2: {
            const int Result = DeleteFile(Engine, Name, InMemory);
            if (Result != 0 && Result != Refused && Result != Missing) {
              Report("delete " + Name, Result);
            }
            break;
          }
          case 3: {
            const std::string Temp =
                GetTempFileName(Engine, InMemory ? std::string("memory") : Directory.string(),
                                ".tmp", InMemory, false);
            {
              std::lock_guard<std::mutex> Guard(ReportLock);
              if (!LiveTempNames.insert(Temp).second) Unexpected.push_back("given twice " + Temp);
              TempNames.push_back(Temp);
            }
            const int Result = CreateWithContents(Temp, InMemory, true);
            if (Result <= 0) Report("temporary " + Temp, Result);
            if (FileExists(Engine, Temp, InMemory, false)) Report("left behind " + Temp, 0);
            std::lock_guard<std::mutex> Guard(ReportLock);
            LiveTempNames.erase(Temp);
            break;
          }
          default: {
            // Names of this thread alone: every step must succeed.
            const std::string Own = InMemory
                                        ? "memory/own" + std::to_string(Worker)
                                        : (Directory / ("own" + std::to_string(Worker))).string();
            const std::string Renamed = Own + ".renamed";
            int Result = CreateWithContents(Own, InMemory, false);
            if (Result <= 0) Report("create " + Own, Result);
            Result = RenameFile(Engine, Own, InMemory, Renamed);
            if (Result != 0) Report("rename " + Own, Result);
            Result = DeleteFile(Engine, Renamed, InMemory);
            if (Result != 0) Report("delete " + Renamed, Result);
            break;
          }
        }
      }
    });
  }
  for (std::thread& Worker : Workers) Worker.join();

  EXPECT_TRUE(Unexpected.empty()) << ::testing::PrintToString(Unexpected);
  // Disk files leave the registry with their last close.
  EXPECT_TRUE(Engine.GetPhysicalFiles().empty());
  for (std::size_t Index = 0; Index < Engine.GetMemoryFiles().size(); ++Index) {
    EXPECT_EQ(Engine.GetMemoryFiles()[Index]->OpenCount, 0)
        << Engine.GetMemoryFiles()[Index]->FileName;
    if (Index > 0) {
      EXPECT_LT(CompareFileNames(Engine.GetMemoryFiles()[Index - 1],
                                 Engine.GetMemoryFiles()[Index]->FileName),
                0);
    }
  }
  for (const std::string& Temp : TempNames) EXPECT_FALSE(fs::exists(Temp)) << Temp;
}

}  // namespace
}  // namespace vorlex
