// A table's files damaged as a failing disk or a hostile sender leaves them:
// for each seed one file (data, index, BLOB or a journal a dead writer left)
// gets bytes flipped, is cut, gets garbage spliced in or an extreme number
// over a stored count, and then the table is opened, read whole through each
// index with its BLOBs, searched, given a new record and closed. Each step
// may refuse with an engine error; none may crash, hang, read outside its
// buffers, or report an append as done that a search then cannot find.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/repair/repair_options.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/datafile/table_file_header.h"
#include "tests/engine/faults/hostile/damage.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::hostile {
namespace {

constexpr const char* Table = HostileTable;
constexpr std::int32_t RecordCount = 120;

class DamagedTableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    THostileWorld World(Path());
    MakeHostileTable(World.Database(), RecordCount);
  }

  std::string Path() const { return FDir.Path() + "/"; }

  // Walks the table in the order of Index ("" for physical order), reading
  // every field and BLOB; more records than the table can hold is a loop.
  static void Walk(TDataCursor& Cursor, const std::string& Index) {
    if (Index.empty())
      Cursor.SetIndexPos(PhysicalOrderPosition);
    else
      Cursor.SetIndexName(Index);
    auto Buffer = BufferOf(Cursor);
    Cursor.SetToBegin();
    int Count = 0;
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      ReadPost(Cursor, Buffer);
      double Price = 0;
      std::int64_t Stamp = 0;
      bool Null = false;
      Cursor.GetField(hPrice, Buffer.data(), &Price, Null);
      Cursor.GetField(hStamp, Buffer.data(), &Stamp, Null);
      Cursor.FreeAllBlobs(TBlobsToFree::All);
      ASSERT_LE(++Count, 4 * RecordCount) << "the walk by " << Index << " does not end";
    }
  }

  static bool FindCode(TDataCursor& Cursor, std::int32_t Code) {
    Cursor.SetIndexName("ByCode");
    auto Search = BufferOf(Cursor);
    auto Result = BufferOf(Cursor);
    Cursor.InitRecord(Search.data());
    PutInt(Cursor, Search, pCode, Code);
    return Cursor.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Result.data());
  }

  // Opens the table over whatever its files hold and uses it every way the
  // test knows, each step apart: a refused step does not stop the next.
  void UseTable(const std::string& Where) {
    THostileWorld World(Path());
    TDataDirectory& Database = World.Database();
    std::unique_ptr<TDataCursor> Cursor;
    if (EngineErrorOnly(Where + ", open", [&] { Cursor = OpenFaultCursor(Database, Table); }) != 0)
      return;
    for (const char* Index : {"ByCode", "ByName", ""})
      EngineErrorOnly(Where + ", walk by " + Index, [&] { Walk(*Cursor, Index); });
    EngineErrorOnly(Where + ", find", [&] { FindCode(*Cursor, RecordCount / 2); });
    const std::int32_t NewCode = 1000000;
    bool Added = false;
    EngineErrorOnly(Where + ", append", [&] {
      AddHostileRecord(*Cursor, NewCode);
      Added = true;
    });
    if (Added) {
      bool Found = false;
      const int Code = EngineErrorOnly(Where + ", find the new record",
                                       [&] { Found = FindCode(*Cursor, NewCode); });
      EXPECT_TRUE(Code != 0 || Found) << Where << ": an append reported done is not there";
    }
    EngineErrorOnly(Where + ", close", [&] { Cursor->CloseCursor(false); });
    EngineErrorOnly(Where + ", free", [&] { Cursor.reset(); });
  }

  // Damages the file File with each of Seeds seeds in turn, from the
  // files as SaveAll kept them, and uses the table after each.
  void DamageEachSeed(const std::string& File, int Seeds, std::size_t HeadBytes = 512) {
    for (int Seed = 1; Seed <= Seeds; ++Seed) {
      RestoreAll();
      std::mt19937 Random(static_cast<std::uint32_t>(Seed));
      const TDamage Done = Damage(FileBytes(Path() + File), Random, HeadBytes);
      PutFileBytes(Path() + File, Done.Bytes);
      UseTable(File + " seed " + std::to_string(Seed) + " (" + Done.Description + ")");
      if (HasFailure()) return;
    }
  }

  // Leaves the journal a writer dies with in the middle of committing a
  // transaction that appends and changes records: a child process starts
  // the commit and ends (as kill -9 ends it) just after its Nth write, for
  // the first Nth that leaves a journal of more than its header.
  bool LeaveJournal() {
    const std::string Journal = Path() + "hostile.vjn";
    SaveAll();
    for (int Nth = 4; Nth < 60; ++Nth) {
      RestoreAll();
      const pid_t Child = ::fork();
      if (Child == 0) {
        THostileWorld World(Path());
        auto Cursor = OpenFaultCursor(World.Database(), Table);
        const std::vector<std::string> Tables = {Table};
        World.Database().StartTransaction(false, &Tables);
        for (std::int32_t Code = 1; Code <= 20; ++Code)
          AddHostileRecord(*Cursor, RecordCount + Code);
        OSFailureInjection::ArmProcessEnd(Nth, OSFailureInjection::TEndMoment::AfterWrite);
        World.Database().CommitTransaction();
        ::_exit(0);
      }
      int Status = 0;
      ::waitpid(Child, &Status, 0);
      if (std::filesystem::exists(Journal) && std::filesystem::file_size(Journal) > 600) {
        SaveAll();
        return true;
      }
    }
    return false;
  }

  // Runs the table check in Mode, exclusively, its log lines into Lines;
  // answers whether the check ran (an engine error refused it) and, in
  // Sound, whether it found the table sound.
  bool Check(const std::string& Where, TRepairMode Mode, bool& Sound,
             std::vector<std::string>& Lines) {
    THostileWorld World(Path());
    TDataCursor Cursor(&World.Database(), false);
    Cursor.SetTableName(Table);
    Cursor.Flags().Exclusive = true;
    Cursor.SetLogCallback(reinterpret_cast<std::intptr_t>(&Lines),
                          [](std::intptr_t Into, const std::string& Line) {
                            reinterpret_cast<std::vector<std::string>*>(Into)->push_back(Line);
                            return true;
                          });
    Sound = false;
    return EngineErrorOnly(Where,
                           [&] { Sound = TTableRepair(Cursor).RepairTable({.Mode = Mode}); }) == 0;
  }

  // Damages File with each of Seeds seeds, verifies and repairs it: a
  // repair that ends without an error and fixes everything it reports (no
  // line says an error cannot be fixed) leaves a table that verifies sound;
  // and whatever the repair left serves every step without a crash.
  void RepairEachSeed(const std::string& File, int FirstSeed, int Seeds,
                      std::size_t HeadBytes = 512) {
    for (int Seed = FirstSeed; Seed < FirstSeed + Seeds; ++Seed) {
      RestoreAll();
      std::mt19937 Random(static_cast<std::uint32_t>(Seed));
      const TDamage Done = Damage(FileBytes(Path() + File), Random, HeadBytes);
      PutFileBytes(Path() + File, Done.Bytes);
      VerifyRepairAndUse(File + " seed " + std::to_string(Seed) + " (" + Done.Description + ")");
      if (HasFailure()) return;
    }
  }

  // Verifies and repairs the table as its files stand, its verify lines
  // into Found: a repair that ends without an error and fixes everything it
  // reports (no line says an error cannot be fixed) leaves a table that
  // verifies sound; and whatever the repair left serves every step without
  // a crash. Answers whether the verify found the table sound.
  bool VerifyRepairAndUse(const std::string& Where, std::vector<std::string>* Found = nullptr) {
    bool Sound = false;
    std::vector<std::string> Verified, Mended, Left;
    Check(Where + ", verify", TRepairMode::Verify, Sound, Verified);
    const bool VerifiedSound = Sound;
    const bool Repaired = Check(Where + ", repair", TRepairMode::Repair, Sound, Mended);
    const bool Unfixable = std::any_of(Mended.begin(), Mended.end(), [](const std::string& Line) {
      return Line.find("cannot be fixed") != std::string::npos;
    });
    if (Repaired && !Unfixable) {
      Check(Where + ", verify after the repair", TRepairMode::Verify, Sound, Left);
      std::string Log;
      for (const auto& Line : Mended) Log += "\n  repair: " + Line;
      for (const auto& Line : Left) Log += "\n  then: " + Line;
      EXPECT_TRUE(Sound) << Where << ": the repair left a table that does not verify" << Log;
    }
    UseTable(Where + ", repaired");
    if (Found != nullptr) *Found = std::move(Verified);
    return VerifiedSound;
  }

  void SaveAll() {
    Saved.clear();
    for (const auto& Entry : std::filesystem::directory_iterator(FDir.Path()))
      if (Entry.path().extension() != ".lck")
        Saved.emplace_back(Entry.path().string(), FileBytes(Entry.path().string()));
  }
  void RestoreAll() {
    for (const auto& Entry : std::filesystem::directory_iterator(FDir.Path()))
      if (Entry.path().extension() != ".lck") std::filesystem::remove(Entry.path());
    for (const auto& [Name, Bytes] : Saved) PutFileBytes(Name, Bytes);
  }

 private:
  testing::TempDir FDir;
  std::vector<std::pair<std::string, std::string>> Saved;
};

TEST_F(DamagedTableFilesTest, UndamagedTableServesEveryStep) {
  UseTable("undamaged");
  THostileWorld World(Path());
  auto Cursor = OpenFaultCursor(World.Database(), Table);
  EXPECT_TRUE(FindCode(*Cursor, 1000000));
  EXPECT_EQ(Cursor->GetRecordCount(), RecordCount + 1);
}

TEST_F(DamagedTableFilesTest, DamagedDataFile) {
  SaveAll();
  DamageEachSeed("Hostile.dat", 30);
}
TEST_F(DamagedTableFilesTest, DamagedIndexFile) {
  SaveAll();
  DamageEachSeed("Hostile.idx", 30, 2048);
}
TEST_F(DamagedTableFilesTest, DamagedBlobFile) {
  SaveAll();
  DamageEachSeed("Hostile.blb", 25);
}

// Seed 36 of the data file shifts the field definitions: a verify, which
// leaves them as found, read records by offsets past the record slot.
TEST_F(DamagedTableFilesTest, RepairMendsDamagedFiles) {
  SaveAll();
  RepairEachSeed("Hostile.dat", 1, 40);
  RepairEachSeed("Hostile.idx", 1, 8, 2048);
  RepairEachSeed("Hostile.blb", 1, 8);
}

// A field whose stored offset lies past the record slot: the verify, which
// changes nothing, refuses the table instead of reading outside the
// record; the repair puts the offset right.
TEST_F(DamagedTableFilesTest, AFieldOutsideTheRecordIsRefusedByTheVerifyAndMendedByTheRepair) {
  std::string Bytes = FileBytes(Path() + "Hostile.dat");
  const std::uint16_t Far = 30000;
  const std::size_t Name = TableFileHeaderSize + FieldDefinitionSize * (pName - 1);
  std::memcpy(Bytes.data() + Name + FieldDefinitionOffset::Offset, &Far, sizeof Far);
  PutFileBytes(Path() + "Hostile.dat", Bytes);
  bool Sound = true;
  std::vector<std::string> Lines;
  EXPECT_FALSE(Check("verify", TRepairMode::Verify, Sound, Lines));
  EXPECT_TRUE(Check("repair", TRepairMode::Repair, Sound, Lines));
  EXPECT_TRUE(Check("verify after the repair", TRepairMode::Verify, Sound, Lines));
  EXPECT_TRUE(Sound);
  UseTable("mended");
}

// Keys follow the table's locale: a locale the system does not know (here
// written over the stored one, as the data-file damage of seed 9 does) lets
// no index be checked or rebuilt, so verify and repair refuse the table as
// its open does instead of reporting indexes mended that stay wrong.
TEST_F(DamagedTableFilesTest, ATableOfAnUnknownLocaleIsRefusedByTheRepair) {
  std::string Bytes = FileBytes(Path() + "Hostile.dat");
  const std::uint32_t Unknown = 0x12345678u;
  std::memcpy(Bytes.data() + DataHeaderOffset::LocaleID, &Unknown, sizeof Unknown);
  PutFileBytes(Path() + "Hostile.dat", Bytes);
  for (const TRepairMode Mode : {TRepairMode::Verify, TRepairMode::Repair}) {
    THostileWorld World(Path());
    TDataCursor Cursor(&World.Database(), false);
    Cursor.SetTableName(Table);
    Cursor.Flags().Exclusive = true;
    EXPECT_EQ(EngineErrorOnly("check", [&] { TTableRepair(Cursor).RepairTable({.Mode = Mode}); }),
              VORLEX_CANNOTLOADLDDRV);
  }
  THostileWorld World(Path());
  EXPECT_EQ(EngineErrorOnly("open", [&] { OpenFaultCursor(World.Database(), Table); }),
            VORLEX_CANNOTLOADLDDRV);
}

// Data files that coverage-guided fuzzing found read out of bounds or
// verified for ever, each as the smallest edit of a sound table's data file:
// the open, an SQL query over the damaged field, the verify and the repair
// each end in an engine error or a report, and the verify reports the
// damage in a few lines instead of once for every record a stored count
// claims.
namespace fuzzed {

std::uint16_t Get16(const std::string& Bytes, std::size_t At) {
  std::uint16_t Value = 0;
  std::memcpy(&Value, Bytes.data() + At, sizeof Value);
  return Value;
}
void Put16(std::string& Bytes, std::size_t At, std::uint16_t Value) {
  std::memcpy(Bytes.data() + At, &Value, sizeof Value);
}
void Put32(std::string& Bytes, std::size_t At, std::uint32_t Value) {
  std::memcpy(Bytes.data() + At, &Value, sizeof Value);
}
std::size_t Definition(std::uint16_t Position) {
  return TableFileHeaderSize + static_cast<std::size_t>(FieldDefinitionSize) * (Position - 1);
}

// The name field marked calculated, its offset far past the record.
void CalculatedFieldFarAway(std::string& Bytes) {
  Bytes[Definition(pName) + FieldDefinitionOffset::Calculated] = 1;
  Put16(Bytes, Definition(pName) + FieldDefinitionOffset::Offset, 0x7000);
}

// The same, with the rest of the file made to agree with a field that takes
// no room: the later fields move up, the record shrinks and every record
// loses the name's bytes. Such a header passed the open's check.
void CalculatedFieldMadeConsistent(std::string& Bytes) {
  const std::uint16_t Fields = Get16(Bytes, DataHeaderOffset::FieldCount);
  const std::uint16_t OldSize = Get16(Bytes, DataHeaderOffset::RecordSize);
  const std::size_t Name = Definition(pName);
  const std::uint16_t From = Get16(Bytes, Name + FieldDefinitionOffset::Offset);
  const int Gap = Get16(Bytes, Name + FieldDefinitionOffset::PhysicalSize) + 1;
  CalculatedFieldFarAway(Bytes);
  int Running = RecordHeaderSize;
  for (std::uint16_t Position = 1; Position <= Fields; ++Position) {
    const std::size_t At = Definition(Position) + FieldDefinitionOffset::Offset;
    if (Position == pName) continue;
    Put16(Bytes, At, static_cast<std::uint16_t>(Running));
    Running += Get16(Bytes, Definition(Position) + FieldDefinitionOffset::PhysicalSize) + 1;
  }
  const int NewSize = RoundRecordSize(Running);
  Put16(Bytes, DataHeaderOffset::RecordSize, static_cast<std::uint16_t>(NewSize));
  const std::size_t Head = static_cast<std::size_t>(DataFileHeaderSize(Fields));
  std::string Out = Bytes.substr(0, Head);
  for (std::size_t Record = Head; Record + OldSize <= Bytes.size(); Record += OldSize) {
    std::string Image = Bytes.substr(Record, OldSize);
    Image.erase(From, static_cast<std::size_t>(Gap));
    Image.resize(static_cast<std::size_t>(NewSize), '\0');
    Out += Image;
  }
  Bytes = std::move(Out);
}

// No fields, and records shorter than the record header.
void RecordShorterThanItsHeader(std::string& Bytes) {
  Put16(Bytes, DataHeaderOffset::FieldCount, 0);
  Put16(Bytes, DataHeaderOffset::RecordSize, 8);
}

// A next-record number far past what the file holds.
void NextRecordFarPastTheEnd(std::string& Bytes) {
  Put32(Bytes, TableFileNextBufferOffset, 0x10000000u);
}

}  // namespace fuzzed

TEST_F(DamagedTableFilesTest, DataFilesFoundByFuzzing) {
  const struct {
    const char* Name;
    void (*Edit)(std::string&);
  } Cases[] = {
      {"a calculated field far past the record", fuzzed::CalculatedFieldFarAway},
      {"a calculated field in an agreeing header", fuzzed::CalculatedFieldMadeConsistent},
      {"a record shorter than its header", fuzzed::RecordShorterThanItsHeader},
      {"a next-record number past the end", fuzzed::NextRecordFarPastTheEnd},
  };
  SaveAll();
  for (const auto& Case : Cases) {
    RestoreAll();
    std::string Bytes = FileBytes(Path() + "Hostile.dat");
    Case.Edit(Bytes);
    PutFileBytes(Path() + "Hostile.dat", Bytes);
    {
      THostileWorld World(Path());
      EXPECT_NE(EngineErrorOnly(std::string(Case.Name) + ", open",
                                [&] { OpenFaultCursor(World.Database(), Table); }),
                0)
          << Case.Name << ": the damaged table opens";
      EXPECT_NE(EngineErrorOnly(std::string(Case.Name) + ", query",
                                [&] {
                                  TQueryStatement Statement(&World.Database());
                                  Statement.PrepareStatement(
                                      "SELECT Name FROM Hostile WHERE Name > 'a'", 1, 1);
                                  std::string Plan;
                                  TDataCursor* Result = Statement.ExecuteStatement({}, {}, Plan);
                                  if (Result == nullptr) return;
                                  std::vector<std::uint8_t> Row(Result->GetRecordSize());
                                  Result->SetToBegin();
                                  while (Result->GetNextRecord(Row.data()) == 0) {
                                  }
                                }),
                0)
          << Case.Name << ": the damaged table answers a query";
    }
    std::vector<std::string> Found;
    EXPECT_FALSE(VerifyRepairAndUse(Case.Name, &Found)) << Case.Name << ": verified sound";
    EXPECT_LT(Found.size(), 20u) << Case.Name << ": the verify reports the damage over and over";
    if (HasFailure()) return;
  }
}

TEST_F(DamagedTableFilesTest, DamagedJournalOfADeadWriter) {
  ASSERT_TRUE(LeaveJournal());
  UseTable("whole journal");
  ASSERT_FALSE(HasFailure());
  DamageEachSeed("hostile.vjn", 30, 128);
}

}  // namespace
}  // namespace vorlex::hostile
