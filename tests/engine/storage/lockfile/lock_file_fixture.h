// A stand-in database for the lock file, a fresh engine in either file-size
// mode with a private directory, a pause that never sleeps (and counts the
// tries it replaces), and helpers that write, read and probe lock files from
// outside the code under test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_places.h"

namespace vorlex::testing {

// A database directory (or the in-memory database) listing its data files.
class TTestDatabase : public TLockFileDatabase {
 public:
  TTestDatabase(std::string APath, bool AInMemory) : Path(std::move(APath)), InMemory(AInMemory) {}
  std::string GetDataDirectoryPath() const override { return Path; }
  bool GetInMemory() const override { return InMemory; }
  std::string GetProperDataDirectoryName() const override { return InMemory ? "Memory" : Path; }
  void ListTableNames(std::vector<std::string>& List) override {
    DataEngine().GetFileNames(InMemory, Path + "*" + DataEngine().FileSettings().TableDataExtension,
                              false, List);
  }

  std::string Path;
  bool InMemory;
};

// A database object's lock side: the stand-in database and its opened locks.
struct TOpenedLocks {
  TOpenedLocks(const std::string& Path, bool InMemory)
      : Database(Path, InMemory), Locks(std::make_unique<TDataDirectoryLocks>(&Database)) {
    Locks->Open();
  }
  TDataDirectoryLocks* operator->() { return Locks.get(); }
  TTestDatabase Database;
  std::unique_ptr<TDataDirectoryLocks> Locks;
};

inline std::uint32_t GPauseCount = 0;
inline void CountingPause(std::uint32_t) {
  ++GPauseCount;
}

class LockFileTest : public TFreshEngineTest {
 protected:
  explicit LockFileTest(TTempPlace Place = TTempPlace::Disk) : TFreshEngineTest(Place) {}

  void SetUp() override {
    TFreshEngineTest::SetUp();
    if (!Engine) return;  // skipped
    UseQuickRetries(Engine->Engine());
    FPreviousPause = SetLockPauseFunction(&CountingPause);
    GPauseCount = 0;
  }
  void TearDown() override {
    if (!Engine) return;
    SetLockPauseFunction(FPreviousPause);
    TFreshEngineTest::TearDown();
  }

  std::string LockFileName() const { return Path() + "vorlex.lck"; }
  void MakeDataFile(const std::string& Table) const { WriteText(Path() + Table + ".dat", "x"); }
  std::unique_ptr<TOpenedLocks> OpenDatabase() {
    return std::make_unique<TOpenedLocks>(Path(), false);
  }

  // Runs Body in a forked process with an engine of its own, so that the
  // lock file is opened there anew (locks of an inherited descriptor would
  // not conflict with this process's).
  bool InOtherEngine(const std::function<bool(TOpenedLocks&)>& Body) {
    const std::string Where = Path();
    return InOtherProcess([&] {
      TScopedDataEngine Other;
      PrepareOtherEngine(Other.Engine());
      UseQuickRetries(Other.Engine());
      TOpenedLocks Opened(Where, false);
      return Body(Opened);
    });
  }

 private:
  TLockPauseFunction FPreviousPause = nullptr;
};

// The lock file's tests, run once in a directory on disk and once on tmpfs:
// the lock file must hold together on either.
class PlacedLockFileTest : public LockFileTest, public ::testing::WithParamInterface<TTempPlace> {
 protected:
  PlacedLockFileTest() : LockFileTest(GetParam()) {}
};

// A list image: counter, list size and names, built independently of the
// code under test.
inline std::string ListImage(std::int32_t Counter, const std::vector<std::string>& Names) {
  std::string Image;
  auto Put = [&](std::int32_t Value) {
    for (int I = 0; I < 4; ++I)
      Image += static_cast<char>((static_cast<std::uint32_t>(Value) >> (8 * I)) & 0xFF);
  };
  std::int32_t Size = 4;
  for (const auto& Name : Names) Size += 1 + static_cast<std::int32_t>(Name.size());
  Put(Counter);
  Put(Size);
  for (const auto& Name : Names) Image += static_cast<char>(Name.size()) + Name;
  return Image;
}

// A lock that another open file description finds on a range: its start and
// length, or a length of -1 when the range is free.
struct TProbedLock {
  std::int64_t Start = 0;
  std::int64_t Length = -1;
};

inline TProbedLock ProbeLock(const std::string& FileName, std::int64_t Start, std::int64_t Length) {
  TProbedLock Found;
  const int Descriptor = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
  if (Descriptor < 0) return Found;
  struct flock Query {};
  Query.l_type = F_WRLCK;
  Query.l_whence = SEEK_SET;
  Query.l_start = Start;
  Query.l_len = Length;
  if (::fcntl(Descriptor, F_OFD_GETLK, &Query) == 0 && Query.l_type != F_UNLCK) {
    Found.Start = Query.l_start;
    Found.Length = Query.l_len;
  }
  ::close(Descriptor);
  return Found;
}

}  // namespace vorlex::testing
