// Backup files as a disk or a sender hands them over: an input is the file
// itself, read by BackupInfo and restored whole into an empty database
// directory, whose restored tables are then opened and read. Seeds: backups
// of the hostile-input suite's table and of an encrypted table, stored
// plain (level 0, so that mutations reach the copied files) and compressed.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::fuzz {
namespace {

constexpr int MaxRecords = 2000;

class TBackupWorld {
 public:
  TBackupWorld() {
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FSession->AddPassword("fuzzing");
  }
  ~TBackupWorld() { FSession.reset(); }
  TBackupWorld(const TBackupWorld&) = delete;
  TBackupWorld& operator=(const TBackupWorld&) = delete;
  TDataSession& Session() { return *FSession; }

 private:
  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
};

TBackupWorld& World() {
  static TBackupWorld Shared;
  return Shared;
}

void ReadTable(TDataDirectory& Database, const std::string& Name) {
  TDataCursor Cursor(&Database, false);
  Cursor.SetTableName(Name);
  Cursor.OpenCursor();
  std::vector<std::uint8_t> Record(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  for (int Count = 0; Cursor.GetNextRecord(Record.data()) == 0; ++Count)
    if (Count > MaxRecords) Fault("a restored table's walk does not end");
  Cursor.CloseCursor(false);
}

}  // namespace

std::vector<std::string> Seeds() {
  const std::string Made = Scratch() + "seeds/";
  std::filesystem::create_directories(Made);
  std::vector<std::string> Out;
  {
    TDataDirectory Database(&World().Session(), "Seeds", Made);
    hostile::MakeHostileTable(Database, 20);
    TQueryStatement Statement(&Database);
    for (const char* Text :
         {"CREATE TABLE Secret (a INTEGER, m MEMO, PRIMARY KEY (a) ENCRYPTED WITH 'fuzzing')",
          "INSERT INTO Secret VALUES (1, 'a memo of the encrypted table')"}) {
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
    for (const std::uint8_t Level : {0, 6}) {
      const std::string File = Made + "b" + std::to_string(Level) + ".vbk";
      Database.Backup(File, "seed", Level, {hostile::HostileTable, "Secret"}, false, false);
      Out.push_back(testing::ReadText(File));
    }
  }
  std::filesystem::remove_all(Made);
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  TBackupWorld& Shared = World();
  const std::string Directory = Scratch() + "r/";
  std::filesystem::remove_all(Directory);
  std::filesystem::create_directories(Directory);
  PutScratchFile("in.vbk", fuzz::Text(Data, Size));
  TDataDirectory Database(&Shared.Session(), "Restored", Directory);
  std::string Description;
  double DateTime = 0;
  std::vector<std::string> Tables;
  bool Read = false;
  EngineErrorsOnly(
      [&] { Read = Database.BackupInfo(Scratch() + "in.vbk", Description, DateTime, Tables); });
  if (!Read) return 0;
  bool Restored = false;
  EngineErrorsOnly(
      [&] { Restored = Database.Restore(Scratch() + "in.vbk", Tables, false, false); });
  if (!Restored) return 0;
  for (const std::string& Name : Tables) EngineErrorsOnly([&] { ReadTable(Database, Name); });
  return 0;
}
