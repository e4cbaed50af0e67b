// The database lock file's list of table names (a change counter, the
// list's size and length-prefixed names), as another process or a damaged
// disk leaves it: an input is the file. Two tables are then opened through
// it, read, written (which takes a table's slot, and adds the second name
// to the list) and closed. The tables' files are put back as made before
// each input.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "engine/storage/session/data_session.h"
#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/faults/hostile/hostile_table.h"

namespace vorlex::fuzz {
namespace {

constexpr const char* LockFileName = "vorlex.lck";

class TLockWorld {
 public:
  TLockWorld() {
    // A list found torn is read again after a pause, in case its writer was
    // still at it: nobody else writes here, so the run does not wait.
    SetLockPauseFunction([](std::uint32_t) {});
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    std::filesystem::create_directories(Directory());
    {
      TDataDirectory Database(FSession.get(), "Locks", Directory());
      for (const char* Name : {"A", "B"})
        faults::MakeTable(Database, Name, {testing::MakeColumn("Code", VORLEX_TYPE_INT32)}, {},
                          false);
    }
    FTables = SaveFiles(Directory(), LockFileName);
  }
  ~TLockWorld() { FSession.reset(); }
  TLockWorld(const TLockWorld&) = delete;
  TLockWorld& operator=(const TLockWorld&) = delete;

  static std::string Directory() { return Scratch() + "l/"; }
  TDataSession& Session() { return *FSession; }
  void PutTablesBack() const { PutFilesBack(Directory(), FTables); }

 private:
  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  TSavedFiles FTables;
};

TLockWorld& World() {
  static TLockWorld Shared;
  return Shared;
}

void UseTable(TDataDirectory& Database, const char* Name) {
  TDataCursor Cursor(&Database, false);
  Cursor.SetTableName(Name);
  Cursor.OpenCursor();
  std::vector<std::uint8_t> Record(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Record.data()) == 0) {
  }
  Cursor.InitRecord(Record.data());
  const std::int32_t Code = 7;
  Cursor.PutField(1, Record.data(), &Code, false, false);
  Cursor.AppendRecord(Record.data());
  Cursor.CloseCursor(false);
}

std::string List(std::int32_t Counter, const std::vector<std::string>& Names) {
  std::string Body;
  for (const std::string& Name : Names) Body += static_cast<char>(Name.size()) + Name;
  const auto Size = static_cast<std::int32_t>(4 + Body.size());
  std::string Out(8, '\0');
  std::memcpy(Out.data(), &Counter, 4);
  std::memcpy(Out.data() + 4, &Size, 4);
  return Out + Body;
}

}  // namespace

std::vector<std::string> Seeds() {
  return {List(1, {"A"}), List(2, {"A", "B"}), List(7, {"B", "A", "Other"}), List(0, {}), ""};
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  TLockWorld& Shared = World();
  Shared.PutTablesBack();
  PutScratchFile(std::string("l/") + LockFileName, fuzz::Text(Data, Size));
  TDataDirectory Database(&Shared.Session(), "Locks", TLockWorld::Directory());
  for (const char* Name : {"A", "B"}) EngineErrorsOnly([&] { UseTable(Database, Name); });
  return 0;
}
