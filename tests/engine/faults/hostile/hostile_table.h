// The table the hostile-input tests damage, filter and load into: the fault
// suite's post (a code under a unique index, a name under a second index, a
// hash and a memo BLOB) with a float, a date and a 64-bit number beside it,
// filled with records whose every value follows from their code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/faults/fault_tables.h"

namespace vorlex::hostile {

using namespace vorlex::faults;

inline constexpr const char* HostileTable = "Hostile";
// Valid filter conditions over the table, the start of the filter mutations.
inline constexpr const char* HostileConditions[] = {
    "Code = 3",
    "Code >= 10 AND Code < 40",
    "Name LIKE 'n1%'",
    "UPPER(Name) = 'N5V0'",
    "Price * 2 > 10.5 OR Stamp < 100",
    "NOT (Code = 7) AND Hash > 0",
    "Name IS NULL OR Notes IS NOT NULL",
    "Code IN (1, 2, 3, 50)",
    "SUBSTRING(Name FROM 1 FOR 2) = 'n1'",
    "CAST(Code AS VARCHAR(10)) = '5'",
    "TRIM(BOTH ' ' FROM Name) <> ''",
    "LOWER(Name) LIKE '%v0' AND Day IS NOT NULL",
    "\"Code\" + 1 = 8",
    "Code / 2 = 3 OR Price - Code < -10",
    "Stamp = 8589934592 * 3",
    "EXTRACT(YEAR FROM Day) > 1990",
    "POSITION('v' IN Name) = 3",
    "(Code < 5 OR Code > 75) AND NOT (Name = 'n2v0')",
};
// The fields past the post's own four.
enum ExtraField : std::uint16_t { hPrice = 5, hDay, hStamp };

// Appends the record of Code through Cursor.
inline void AddHostileRecord(TDataCursor& Cursor, std::int32_t Code) {
  auto Buffer = BufferOf(Cursor);
  Cursor.InitRecord(Buffer.data());
  PutPost(Cursor, Buffer, PostOf(Code, 0));
  const double Price = Code * 0.25;
  const std::int32_t Day = 730000 + Code;
  const std::int64_t Stamp = std::int64_t{Code} << 33;
  Cursor.PutField(hPrice, Buffer.data(), &Price, false, false);
  Cursor.PutField(hDay, Buffer.data(), &Day, false, false);
  Cursor.PutField(hStamp, Buffer.data(), &Stamp, false, false);
  Cursor.AppendRecord(Buffer.data());
  Cursor.FreeAllBlobs(TBlobsToFree::All);
}

// The table's fields, in their order.
inline std::vector<TFieldDefinition> HostileColumns() {
  return {testing::MakeColumn("Code", VORLEX_TYPE_INT32),
          testing::MakeColumn("Name", VORLEX_TYPE_ZSTRING, 16),
          testing::MakeColumn("Hash", VORLEX_TYPE_INT32),
          testing::MakeColumn("Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
          testing::MakeColumn("Price", VORLEX_TYPE_FLOAT),
          testing::MakeColumn("Day", VORLEX_TYPE_DATE),
          testing::MakeColumn("Stamp", VORLEX_TYPE_INT64)};
}

// Makes the table in Database with the records of codes 1 to Count.
inline void MakeHostileTable(TDataDirectory& Database, std::int32_t Count) {
  MakeTable(Database, HostileTable, HostileColumns(), {pCode, pName}, true);
  auto Cursor = OpenFaultCursor(Database, HostileTable, true);
  for (std::int32_t Code = 1; Code <= Count; ++Code) AddHostileRecord(*Cursor, Code);
  Cursor->CloseCursor(false);
}

// An engine, a session and a database over Directory (ending in its
// separator), made and freed together.
class THostileWorld {
 public:
  explicit THostileWorld(const std::string& Directory) : FDirectory(Directory) {
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    Open();
  }
  ~THostileWorld() {
    FDatabase.reset();
    FSession.reset();
  }
  THostileWorld(const THostileWorld&) = delete;
  THostileWorld& operator=(const THostileWorld&) = delete;
  TDataDirectory& Database() { return *FDatabase; }
  TDataEngine& Engine() { return FEngine.Engine(); }
  // Closes the database (its tables and their files), runs WhileClosed (which
  // may change the files) and opens the database again; the engine and the
  // session stay.
  template <typename TWhileClosed>
  void Reopen(TWhileClosed&& WhileClosed) {
    FDatabase.reset();
    WhileClosed();
    Open();
  }

 private:
  void Open() {
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Hostile", FDirectory);
  }

  std::string FDirectory;
  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
};

}  // namespace vorlex::hostile
