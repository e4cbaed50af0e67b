// Definition and maintenance statements under test: SQL run through the
// fixture's statement (prepare and execute), tables read and written through
// cursors of the same database, and the bytes of a table's files to show
// what a statement did not touch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/definitions/working_definitions.h"
#include "engine/sql/state/table_definitions.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {

// One field value: NULL, an integer, a text or a float.
using TValue = std::variant<std::monostate, std::int32_t, std::string, double>;
using TRow = std::vector<TValue>;

class DefinitionTest : public SqlTest {
 protected:
  // Prepares and executes Text; returns the rows affected.
  std::int32_t Run(const std::string& Text) {
    Prepare(Text);
    std::string Plan;
    Statement->ExecuteStatement({}, {}, Plan);
    return Statement->GetRowsAffected();
  }
  TReportedError RunError(const std::string& Text) {
    return ErrorOf([&] { Run(Text); });
  }

  std::unique_ptr<TDataCursor> OpenTable(const std::string& Name, bool Exclusive = false) {
    auto Cursor = std::make_unique<TDataCursor>(Database.get(), false);
    Cursor->SetTableName(Name);
    Cursor->Flags().Exclusive = Exclusive;
    Cursor->OpenCursor();
    return Cursor;
  }

  // Appends Values, one per field in field order.
  static void Append(TDataCursor& Cursor, const TRow& Values) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    for (std::size_t At = 0; At < Values.size(); ++At) {
      const auto FieldNo = static_cast<std::uint16_t>(At + 1);
      const std::uint8_t Type = Cursor.GetFieldDefinition(FieldNo)->DataType;
      const TValue& Value = Values[At];
      if (const auto* Int = std::get_if<std::int32_t>(&Value)) {
        const auto Small = static_cast<std::int16_t>(*Int);
        Cursor.PutField(FieldNo, Buffer.data(),
                        Type == VORLEX_TYPE_INT16 ? static_cast<const void*>(&Small) : Int, false,
                        false);
      } else if (const auto* Text = std::get_if<std::string>(&Value)) {
        Cursor.PutField(FieldNo, Buffer.data(), Text->c_str(), false, false);
      } else if (const auto* Float = std::get_if<double>(&Value)) {
        Cursor.PutField(FieldNo, Buffer.data(), Float, false, false);
      } else {
        Cursor.PutField(FieldNo, Buffer.data(), nullptr, false, false);
      }
    }
    Cursor.AppendRecord(Buffer.data());
  }
  void AppendRows(const std::string& Table, const std::vector<TRow>& Rows) {
    auto Cursor = OpenTable(Table);
    for (const TRow& Row : Rows) Append(*Cursor, Row);
    Cursor->CloseCursor(false);
  }

  // The value of FieldNo in the cursor's current record.
  static TValue FieldValue(TDataCursor& Cursor, std::uint16_t FieldNo) {
    const std::uint8_t* Record = Cursor.GetCurrentRecordBuffer();
    bool IsNull = true;
    switch (Cursor.GetFieldDefinition(FieldNo)->DataType) {
      case VORLEX_TYPE_ZSTRING: {
        std::vector<char> Text(Cursor.GetFieldDefinition(FieldNo)->Size + 1u, '\0');
        Cursor.GetField(FieldNo, Record, Text.data(), IsNull);
        return IsNull ? TValue{} : TValue{std::string(Text.data())};
      }
      case VORLEX_TYPE_INT16: {
        std::int16_t Small = 0;
        Cursor.GetField(FieldNo, Record, &Small, IsNull);
        return IsNull ? TValue{} : TValue{std::int32_t{Small}};
      }
      case VORLEX_TYPE_INT32: {
        std::int32_t Int = 0;
        Cursor.GetField(FieldNo, Record, &Int, IsNull);
        return IsNull ? TValue{} : TValue{Int};
      }
      case VORLEX_TYPE_FLOAT: {
        double Float = 0;
        Cursor.GetField(FieldNo, Record, &Float, IsNull);
        return IsNull ? TValue{} : TValue{Float};
      }
      default:
        ADD_FAILURE() << "no reader for field " << FieldNo;
        return {};
    }
  }

  // Every record of Table in the order of Index ("" the primary index).
  std::vector<TRow> Rows(const std::string& Table, const std::string& Index = "") {
    auto Cursor = OpenTable(Table);
    Cursor->SetIndexName(Index);
    std::vector<TRow> Result;
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(nullptr) == 0) {
      TRow Row;
      for (std::uint16_t FieldNo = 1; FieldNo <= Cursor->GetFieldCount(); ++FieldNo) {
        Row.push_back(FieldValue(*Cursor, FieldNo));
      }
      Result.push_back(Row);
    }
    Cursor->CloseCursor(false);
    return Result;
  }

  std::string FileOf(const std::string& Table, const std::string& Extension) const {
    return Directory.Path() + "/" + Table + Extension;
  }
  bool Exists(const std::string& Table) const {
    return std::filesystem::exists(FileOf(Table, ".dat"));
  }
  // The bytes of the table's three files (empty for a missing file).
  std::vector<std::string> TableFiles(const std::string& Table) const {
    std::vector<std::string> Files;
    for (const char* Extension : {".dat", ".idx", ".blb"}) {
      std::ifstream In(FileOf(Table, Extension), std::ios::binary);
      Files.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    return Files;
  }
  // The names in the database's directory.
  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Directory.Path())) {
      Names.push_back(Entry.path().filename().string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }
};

}  // namespace vorlex::testing
