// Cursors on a real table in a temporary database: table "Items" with one
// field of every stored type (and a few string fields with their case and
// length rules), made through the database and closed again so that a test
// starts from the files alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/storage/database/database_fixture.h"
#include "tests/support/field_definitions.h"

namespace vorlex::testing {

// Field numbers of "Items".
enum ItemField : std::uint16_t {
  fName = 1,  // string of 10
  fCode,      // fixed-length string of 10
  fLower,     // string of 10 kept in lower case
  fUpper,     // string of 10 kept in upper case
  fBorn,      // date
  fNotes,     // memo BLOB
  fActive,    // boolean
  fSmall,     // 16-bit integer
  fCount,     // 32-bit integer, required
  fSerial,    // autoincrement
  fPrice,     // float
  fAmount,    // BCD
  fRaw,       // bytes of 6
  fAt,        // time
  fStamp,     // timestamp
  fWord,      // 16-bit unsigned with a default
  fVar,       // variable bytes of 8
  fBig,       // 64-bit integer
};

struct TItemsDefinitions {
  TItemsDefinitions() {
    const TTestColumn Columns[] = {
        {"Name", VORLEX_TYPE_ZSTRING, 0, 10},
        {"Code", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_FIXED, 10},
        {"Lower", VORLEX_TYPE_ZSTRING, 0, 10},
        {"Upper", VORLEX_TYPE_ZSTRING, 0, 10},
        {"Born", VORLEX_TYPE_DATE, 0, 0},
        {"Notes", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0},
        {"Active", VORLEX_TYPE_BOOL, 0, 0},
        {"Small", VORLEX_TYPE_INT16, 0, 0},
        {"Count", VORLEX_TYPE_INT32, 0, 0},
        {"Serial", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, 0},
        {"Price", VORLEX_TYPE_FLOAT, 0, 0},
        {"Amount", VORLEX_TYPE_BCD, 0, 0},
        {"Raw", VORLEX_TYPE_BYTES, 0, 6},
        {"At", VORLEX_TYPE_TIME, 0, 0},
        {"Stamp", VORLEX_TYPE_TIMESTAMP, 0, 0},
        {"Word", VORLEX_TYPE_UINT16, 0, 0},
        {"Var", VORLEX_TYPE_VARBYTES, 0, 8},
        {"Big", VORLEX_TYPE_INT64, 0, 0},
    };
    Fields = MakeColumnFields(Columns);
    Fields[fLower - 1].CharCase = 1;
    Fields[fUpper - 1].CharCase = 2;
    Fields[fCount - 1].Required = 1;
    Fields[fWord - 1].DefaultValue = "7";
    for (const TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
  }
  std::vector<TFieldDefinition> Fields;
  std::vector<const TFieldDefinition*> Pointers;
  std::array<TIndexDefinition, 32> Indexes{};
};

class CursorTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Database = OpenDatabase();
  }
  void TearDown() override {
    Cursors.clear();
    Database.reset();
    DatabaseTest::TearDown();
  }

  // Creates "Items" (encrypted under Password when one is given) and closes it.
  void MakeItems(const std::string& Name = "Items", const std::string& Password = "") {
    const TItemsDefinitions Definitions;
    TDataTable* Table =
        Database->CreateDataTable(Name,
                                  {.Encrypted = !Password.empty(),
                                   .Password = Password,
                                   .Description = "Items table",
                                   .IndexPageSize = 1024},
                                  static_cast<std::uint16_t>(Definitions.Pointers.size()),
                                  Definitions.Pointers.data(), 0, Definitions.Indexes.data());
    Database->CloseDataTable(Table);
  }

  // A closed cursor on the test database, owned by the fixture.
  TDataCursor& NewCursor(const std::string& TableName = "Items") {
    Cursors.push_back(std::make_unique<TDataCursor>(Database.get(), false));
    Cursors.back()->SetTableName(TableName);
    return *Cursors.back();
  }

  TDataCursor& OpenItems(bool Exclusive = false) {
    TDataCursor& Cursor = NewCursor();
    Cursor.Flags().Exclusive = Exclusive;
    Cursor.OpenCursor();
    return Cursor;
  }

  std::unique_ptr<TDataDirectory> Database;
  std::vector<std::unique_ptr<TDataCursor>> Cursors;
};

// The engine error Body raises; none when it raises nothing.
inline std::optional<EVORLEXEngineError> ErrorOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const EVORLEXEngineError& E) {
    return E;
  }
  return std::nullopt;
}

}  // namespace vorlex::testing
