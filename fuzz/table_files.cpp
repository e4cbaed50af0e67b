// A table's three files as a failing disk or a sender leaves them: an input
// is a flags byte, the data file and the index file each after its 32-bit
// length, and the BLOB file as the rest (an empty file is left out). The
// table is upgraded when the flags ask (older file formats), verified,
// repaired when they ask, then read whole through each index with its
// BLOBs, given a new record and closed. The session knows the password
// of the encrypted seeds. With the Encipher flag the files are those of an
// encrypted table with every enciphered part stored plain: the target
// enciphers them with the password's cipher where the (plain) data header
// places them, so that mutations reach the readers of field definitions,
// records, index pages and BLOB blocks instead of the cipher's noise.
// Seeds: the hostile-input suite's table, an encrypted table made by SQL
// (as it stands and deciphered), and tables in each older format, one of
// them encrypted.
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
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "fuzz/support/fuzz_harness.h"
#include "fuzz/support/password_session.h"
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::fuzz {
namespace {

constexpr std::uint8_t Upgrade = 1;
constexpr std::uint8_t Repair = 2;
constexpr std::uint8_t Encipher = 4;
// Bounds of one input's reading: records per walk, bytes per BLOB.
constexpr int MaxRecords = 2000;
constexpr std::int32_t MaxBlob = 1 << 20;

// The password's session, with a private directory and a table of the
// password whose cipher the Encipher flag uses.
class TTableWorld {
 public:
  TTableWorld() {
    std::filesystem::create_directories(Scratch() + "private");
    Session().SetPrivateDirectory(Scratch() + "private/");
    std::filesystem::create_directories(Scratch() + "key");
    FKeyDatabase = std::make_unique<TDataDirectory>(&Session(), "Key", Scratch() + "key/");
    TQueryStatement Statement(FKeyDatabase.get());
    Statement.PrepareStatement(
        std::string("CREATE TABLE Key (a INTEGER ENCRYPTED WITH '") + TablePassword + "')", 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
    FKeyTable = FKeyDatabase->OpenDataTable("Key", "Key");
  }
  ~TTableWorld() {
    FKeyDatabase->CloseDataTable(FKeyTable);
    FKeyDatabase.reset();
  }
  TTableWorld(const TTableWorld&) = delete;
  TTableWorld& operator=(const TTableWorld&) = delete;

  TDataSession& Session() { return FPasswordSession.Session(); }
  TDataTable& KeyTable() { return *FKeyTable; }

 private:
  TPasswordSession FPasswordSession;
  std::unique_ptr<TDataDirectory> FKeyDatabase;
  TDataTable* FKeyTable = nullptr;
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

// Enciphers (Forward) or deciphers the parts of an encrypted table's files
// that its cipher covers, each part one message, where the data file's
// plain header places them: the field definitions and each record slot of
// the data file, the index definitions and each page of the index file,
// each block of the BLOB file. Sizes the header makes unusable leave the
// file's parts after the header as they are.
void CipherTableFiles(std::string (&Files)[3], bool Forward) {
  TDataTable& Key = World().KeyTable();
  auto Part = [&](std::string& File, std::size_t At, std::size_t Size) {
    if (Size == 0 || At >= File.size() || Size > File.size() - At) return;
    char* Bytes = File.data() + At;
    if (Forward) {
      Key.Encrypt(Bytes, static_cast<int>(Size));
    } else {
      Key.Decrypt(Bytes, static_cast<int>(Size));
    }
  };
  auto Blocks = [&](std::string& File, std::size_t First, std::size_t Size) {
    if (Size < 8) return;
    for (std::size_t At = First; At < File.size(); At += Size) Part(File, At, Size);
  };
  if (Files[0].size() < static_cast<std::size_t>(TableFileHeaderSize)) return;
  auto Header = [&](int Offset, auto Value) {
    std::memcpy(&Value, Files[0].data() + Offset, sizeof Value);
    return static_cast<std::size_t>(Value);
  };
  const std::size_t FieldCount = Header(DataHeaderOffset::FieldCount, std::uint16_t{});
  const std::size_t RecordSize = Header(DataHeaderOffset::RecordSize, std::uint16_t{});
  const std::size_t PageSize = Header(DataHeaderOffset::IndexPageSize, std::int32_t{});
  const std::size_t BlockSize = Header(DataHeaderOffset::BlobBlockSize, std::int32_t{});
  const auto Definitions = static_cast<std::size_t>(DataFileHeaderSize(0));
  Part(Files[0], Definitions,
       static_cast<std::size_t>(DataFileHeaderSize(static_cast<int>(FieldCount))) - Definitions);
  Blocks(Files[0], static_cast<std::size_t>(DataFileHeaderSize(static_cast<int>(FieldCount))),
         RecordSize);
  Part(Files[1], IndexDefinitionsOffset, IndexDefinitionsSize);
  if (PageSize <= 65536) Blocks(Files[1], IndexFileHeaderSize, PageSize);
  if (BlockSize <= 65536) Blocks(Files[2], TableFileHeaderSize, BlockSize);
}

std::string Length(std::size_t Size) {
  const auto Value = static_cast<std::uint32_t>(Size);
  std::string Out(4, '\0');
  std::memcpy(Out.data(), &Value, 4);
  return Out;
}

// The input made of the files Root.dat, .idx and .blb.
// With Encipher in Flags, the files with their enciphered parts deciphered.
std::string Input(const std::string& Root, std::uint8_t Flags) {
  std::string Files[3] = {testing::ReadText(Root + ".dat"), testing::ReadText(Root + ".idx"),
                          testing::ReadText(Root + ".blb")};
  if ((Flags & Encipher) != 0) CipherTableFiles(Files, false);
  return std::string(1, static_cast<char>(Flags)) + Length(Files[0].size()) + Files[0] +
         Length(Files[1].size()) + Files[1] + Files[2];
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
    for (const std::string& Text :
         {"CREATE TABLE Secret (a INTEGER, b VARCHAR(20), m MEMO, PRIMARY KEY (a) "
          "BLOB BLOCK SIZE 512 ENCRYPTED WITH '" +
              std::string(TablePassword) + "')",
          std::string("CREATE INDEX byb ON Secret (b)"),
          std::string("INSERT INTO Secret VALUES (1, 'one', 'a memo of the encrypted table')"),
          std::string("INSERT INTO Secret VALUES (2, 'two', NULL)")}) {
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
  }
  Out.push_back(Input(Made + hostile::HostileTable, 0));
  Out.push_back(Input(Made + hostile::HostileTable, Repair));
  Out.push_back(Input(Made + "Secret", Repair));
  Out.push_back(Input(Made + "Secret", Encipher));
  Out.push_back(Input(Made + "Secret", Encipher | Repair));
  for (std::uint8_t Version = 0; Version <= 5; ++Version) {
    testing::TOldTable Old;
    Old.Version = Version;
    Old.AutoPrimary = Version >= 3;
    Old.StopWords = Version == 5 ? 3 : 0;
    Old.Password = Version == 4 ? TablePassword : "";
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
  const std::uint8_t Flags = Data[0];
  if ((Flags & Encipher) != 0) CipherTableFiles(Files, true);
  std::filesystem::remove_all(Directory());
  std::filesystem::create_directories(Directory());
  const char* Extensions[] = {".dat", ".idx", ".blb"};
  for (int File = 0; File < 3; ++File)
    if (!Files[File].empty()) PutScratchFile(std::string("t/F") + Extensions[File], Files[File]);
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
