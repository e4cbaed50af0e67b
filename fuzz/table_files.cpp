// A table's three files as a failing disk or a sender leaves them: an input
// is a flags byte, the data file and the index file each after its 32-bit
// length, and the BLOB file as the rest (an empty file is left out). The
// table is upgraded when the flags ask (older file formats), verified,
// repaired when they ask, then read whole through each index with its
// BLOBs, given a new record and closed. The session knows the password
// of the encrypted seeds. Seeds: the hostile-input suite's table, an
// encrypted table made by SQL, and tables in each older format, one of them
// encrypted.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/repair/repair_options.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "fuzz/support/fuzz_harness.h"
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::fuzz {
namespace {

constexpr const char* Password = "fuzzing";
constexpr std::uint8_t Upgrade = 1;
constexpr std::uint8_t Repair = 2;
// Bounds of one input's reading: records per walk, bytes per BLOB.
constexpr int MaxRecords = 2000;
constexpr std::int32_t MaxBlob = 1 << 20;

class TTableWorld {
 public:
  TTableWorld() {
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FSession->AddPassword(Password);
    std::filesystem::create_directories(Scratch() + "private");
    FSession->SetPrivateDirectory(Scratch() + "private/");
  }
  ~TTableWorld() { FSession.reset(); }
  TTableWorld(const TTableWorld&) = delete;
  TTableWorld& operator=(const TTableWorld&) = delete;

  TDataSession& Session() { return *FSession; }

 private:
  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
};

TTableWorld& World() {
  static TTableWorld Shared;
  return Shared;
}

std::string Directory() {
  return Scratch() + "t/";
}

std::unique_ptr<TDataCursor> OpenTable(TDataDirectory& Database, bool Exclusive) {
  auto Cursor = std::make_unique<TDataCursor>(&Database, false);
  Cursor->SetTableName("F");
  Cursor->Flags().Exclusive = Exclusive;
  return Cursor;
}

// Reads every field of the current record, BLOBs to a bound.
void ReadRecord(TDataCursor& Cursor, std::vector<std::uint8_t>& Record) {
  static std::vector<char> Value(70000);
  std::vector<char> Blob;
  for (std::uint16_t Field = 1; Field <= Cursor.GetFieldCount(); ++Field) {
    const TFieldDefinition* Definition = Cursor.GetPhysicalFieldDefinition(Field);
    if (Definition == nullptr) continue;
    if (Definition->DataType == VORLEX_TYPE_BLOB) {
      Cursor.OpenBlob(Field, Record.data(), {.Mode = TBlobOpenMode::Read});
      const std::int32_t Size =
          std::min(MaxBlob, Cursor.GetBlobSize(Field, Record.data(), TBlobFieldList::Logical));
      Blob.resize(static_cast<std::size_t>(std::max(Size, 1)));
      if (Size > 0)
        Cursor.GetBlob(Field, Record.data(), 0, Blob.data(), Size, TBlobFieldList::Logical);
      Cursor.FreeBlob(Field, Record.data(), TBlobFieldList::Logical);
    } else {
      bool Null = false;
      Cursor.GetField(Field, Record.data(), Value.data(), Null);
    }
  }
}

void Walk(TDataCursor& Cursor, std::uint8_t Position) {
  Cursor.SetIndexPos(Position);
  std::vector<std::uint8_t> Record(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  for (int Count = 0; Cursor.GetNextRecord(Record.data()) == 0; ++Count) {
    if (Count > MaxRecords) Fault("a walk does not end");
    EngineErrorsOnly([&] { ReadRecord(Cursor, Record); });
    Cursor.FreeAllBlobs(TBlobsToFree::All);
  }
}

void Check(TDataDirectory& Database, TRepairMode Mode) {
  auto Cursor = OpenTable(Database, true);
  TTableRepair(*Cursor).RepairTable({.Mode = Mode});
}

std::string Length(std::size_t Size) {
  const auto Value = static_cast<std::uint32_t>(Size);
  std::string Out(4, '\0');
  std::memcpy(Out.data(), &Value, 4);
  return Out;
}

// The input made of the files Root.dat, .idx and .blb.
std::string Input(const std::string& Root, std::uint8_t Flags) {
  const std::string Data = testing::ReadText(Root + ".dat");
  const std::string Index = testing::ReadText(Root + ".idx");
  return std::string(1, static_cast<char>(Flags)) + Length(Data.size()) + Data +
         Length(Index.size()) + Index + testing::ReadText(Root + ".blb");
}

}  // namespace

std::vector<std::string> Seeds() {
  World();
  std::vector<std::string> Out;
  const std::string Made = Scratch() + "seeds/";
  std::filesystem::create_directories(Made);
  {
    TDataDirectory Database(&World().Session(), "Seeds", Made);
    hostile::MakeHostileTable(Database, 30);
    TQueryStatement Statement(&Database);
    for (const char* Text :
         {"CREATE TABLE Secret (a INTEGER, b VARCHAR(20), m MEMO, PRIMARY KEY (a) "
          "BLOB BLOCK SIZE 512 ENCRYPTED WITH 'fuzzing')",
          "CREATE INDEX byb ON Secret (b)",
          "INSERT INTO Secret VALUES (1, 'one', 'a memo of the encrypted table')",
          "INSERT INTO Secret VALUES (2, 'two', NULL)"}) {
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
  }
  Out.push_back(Input(Made + hostile::HostileTable, 0));
  Out.push_back(Input(Made + hostile::HostileTable, Repair));
  Out.push_back(Input(Made + "Secret", Repair));
  for (std::uint8_t Version = 0; Version <= 5; ++Version) {
    testing::TOldTable Old;
    Old.Version = Version;
    Old.AutoPrimary = Version >= 3;
    Old.StopWords = Version == 5 ? 3 : 0;
    Old.Password = Version == 4 ? Password : "";
    Old.Records = testing::SampleOldRecords();
    const std::string Root = Made + "Old" + std::to_string(Version);
    testing::WriteOldTable(Root, Old);
    Out.push_back(Input(Root, Upgrade | (Version == 2 ? Repair : 0)));
  }
  std::filesystem::remove_all(Made);
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size < 9) return 0;
  TTableWorld& Shared = World();
  const std::string Input = fuzz::Text(Data, Size);
  std::size_t At = 1;
  std::string Files[3];
  for (int File = 0; File < 2; ++File) {
    std::uint32_t Length = 0;
    if (At + 4 > Input.size()) return 0;
    std::memcpy(&Length, Input.data() + At, 4);
    At += 4;
    if (Length > Input.size() - At) return 0;
    Files[File] = Input.substr(At, Length);
    At += Length;
  }
  Files[2] = Input.substr(At);
  std::filesystem::remove_all(Directory());
  std::filesystem::create_directories(Directory());
  const char* Extensions[] = {".dat", ".idx", ".blb"};
  for (int File = 0; File < 3; ++File)
    if (!Files[File].empty()) PutScratchFile(std::string("t/F") + Extensions[File], Files[File]);
  const std::uint8_t Flags = Data[0];
  TDataDirectory Database(&Shared.Session(), "Table", Directory());
  if ((Flags & Upgrade) != 0)
    EngineErrorsOnly([&] { TTableUpgrade(*OpenTable(Database, true)).UpgradeTable({}); });
  EngineErrorsOnly([&] { Check(Database, TRepairMode::Verify); });
  if ((Flags & Repair) != 0) EngineErrorsOnly([&] { Check(Database, TRepairMode::Repair); });
  std::unique_ptr<TDataCursor> Cursor = OpenTable(Database, false);
  if (!EngineErrorsOnly([&] { Cursor->OpenCursor(); })) return 0;
  const std::uint8_t Indexes = Cursor->GetIndexCount();
  for (std::uint8_t Position = 0; Position <= Indexes && Position < 8; ++Position)
    EngineErrorsOnly([&] { Walk(*Cursor, Position); });
  EngineErrorsOnly([&] { Walk(*Cursor, PhysicalOrderPosition); });
  EngineErrorsOnly([&] {
    std::vector<std::uint8_t> Record(Cursor->GetRecordSize());
    Cursor->InitRecord(Record.data());
    Cursor->AppendRecord(Record.data());
  });
  EngineErrorsOnly([&] { Cursor->CloseCursor(false); });
  EngineErrorsOnly([&] { Cursor.reset(); });
  return 0;
}
