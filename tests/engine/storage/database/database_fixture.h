// A fresh engine and local session per test, databases over a private
// directory, a small table definition (ID integer, Name string) and helpers
// to make tables, look at the lock file from outside and run a second
// process with an engine of its own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/lockfile/lock_regions.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/field_definitions.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

inline void NoPause(std::uint32_t) {}

// A test engine with few, instant retries: a refused lock is reported at once.
inline void PrepareEngine(TDataEngine& Engine) {
  PrepareTestEngine(Engine);
  UseQuickRetries(Engine);
}

// Definitions of the test table: ID (integer) and Name (string of 20), the
// automatic primary index and the full-text slot.
struct TTestDefinitions {
  TTestDefinitions() {
    Fields = {MakeField(1, "ID", 6, 0, 0, 4, 25), MakeField(2, "Name", 1, 0, 20, 21, 30)};
    for (const TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
  }
  std::array<TFieldDefinition, 2> Fields{};
  std::vector<const TFieldDefinition*> Pointers;
  std::array<TIndexDefinition, 32> Indexes{};
};

// Creates a table through the database and gives back its creation use.
inline TDataTable* CreateTestTable(TDataDirectory& Database, const std::string& Name,
                                   bool IsTemporary = false) {
  const TTestDefinitions Definitions;
  return Database.CreateDataTable(Name, {.Description = "Test table", .IndexPageSize = 1024},
                                  static_cast<std::uint16_t>(Definitions.Pointers.size()),
                                  Definitions.Pointers.data(), 0, Definitions.Indexes.data(),
                                  IsTemporary);
}

// Opens a table the way an ordinary cursor does.
inline TDataTable* OpenForCursor(TDataDirectory& Database, const std::string& Name,
                                 bool Exclusive = false) {
  return Database.OpenDataTable(Name, Name, {.Exclusive = Exclusive});
}

inline void CloseForCursor(TDataDirectory& Database, TDataTable* Table) {
  Database.CloseDataTable(Table);
}

// Whether another open file description finds any lock on the range.
inline bool RangeLocked(const std::string& FileName, std::int64_t Start, std::int64_t Length) {
  const int Descriptor = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
  if (Descriptor < 0) return false;
  struct flock Query {};
  Query.l_type = F_WRLCK;
  Query.l_whence = SEEK_SET;
  Query.l_start = Start;
  Query.l_len = Length;
  const bool Locked = ::fcntl(Descriptor, F_OFD_GETLK, &Query) == 0 && Query.l_type != F_UNLCK;
  ::close(Descriptor);
  return Locked;
}

class DatabaseTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    UseQuickRetries(Engine->Engine());
    FPreviousPause = SetLockPauseFunction(&NoPause);
    Session = std::make_unique<TDataSession>(&Engine->Engine());
  }
  void TearDown() override {
    Session.reset();
    SetLockPauseFunction(FPreviousPause);
    TFreshEngineTest::TearDown();
  }

  std::string LockFileName() const { return Path() + TestLockFileName; }
  std::unique_ptr<TDataDirectory> OpenDatabase(const std::string& Name = "Main") {
    return std::make_unique<TDataDirectory>(Session.get(), Name, Path());
  }
  // A table made and closed again, so that only its files remain.
  void MakeTable(const std::string& Name) {
    auto Database = OpenDatabase();
    Database->CloseDataTable(CreateTestTable(*Database, Name));
  }
  // The transaction byte of a slot of the lock file.
  std::int64_t TransByte(std::int32_t Slot) const { return TransLockByte(Engine->Engine(), Slot); }

  // Runs Body in a second process with an engine, session and database of
  // its own; it holds what Body took until the returned process is finished.
  std::unique_ptr<SecondProcess> HoldInOtherProcess(
      const std::function<bool(TDataDirectory&)>& Body) {
    const std::string Where = Path();
    return std::make_unique<SecondProcess>([Where, Body](SecondProcess& Self) {
      TScopedDataEngine Other;
      PrepareEngine(Other.Engine());
      SetLockPauseFunction(&NoPause);
      TDataSession OtherSession(&Other.Engine());
      bool Result = false;
      {
        TDataDirectory Database(&OtherSession, "Other", Where);
        Result = Body(Database);
        Self.Ready();
        Self.WaitRelease();
      }
      return Result;
    });
  }

  // Runs Body to completion in a second process with a database of its own
  // and answers its result.
  bool AskOtherProcess(const std::function<bool(TDataDirectory&)>& Body) {
    const std::string Where = Path();
    return InOtherProcess([Where, Body] {
      TScopedDataEngine Other;
      PrepareEngine(Other.Engine());
      SetLockPauseFunction(&NoPause);
      TDataSession OtherSession(&Other.Engine());
      TDataDirectory Database(&OtherSession, "Other", Where);
      return Body(Database);
    });
  }

  std::unique_ptr<TDataSession> Session;

 private:
  TLockPauseFunction FPreviousPause = nullptr;
};

// The first five digits of the calling thread's id, as temporary names use.
inline std::string ThreadPrefix() {
  return std::to_string(static_cast<long>(::syscall(SYS_gettid))).substr(0, 5);
}

}  // namespace vorlex::testing
