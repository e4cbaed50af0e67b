// Tables for the SQL tests, written the same way into the engine and into a
// SQLite peer, and the helpers that compare what both answer: rows as
// tuples of texts ("NULL" for a NULL), compared as sorted multisets.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex::testing {

// A column of a test table: a 32-bit integer, or a string of Size characters.
struct TColumnSpec {
  std::string Name;
  bool IsString = false;
  std::uint16_t Size = 0;
};

// One value: nullopt is NULL.
using TCell = std::optional<std::string>;
using TRow = std::vector<TCell>;
using TTuples = std::vector<std::vector<std::string>>;

inline std::string CellText(const TCell& Cell) {
  return Cell ? *Cell : std::string("NULL");
}

// A column of any engine type: the type, the size (strings, bytes) and
// the subtype.
struct TTypedColumn {
  std::string Name;
  std::uint8_t DataType = VORLEX_TYPE_INT32;
  std::uint16_t Size = 0;
  std::uint8_t SubType = 0;
};

// The peer's column specs for typed columns of 32-bit integers and strings.
inline std::vector<TColumnSpec> PeerColumns(const std::vector<TTypedColumn>& Columns) {
  std::vector<TColumnSpec> Out;
  for (const auto& Column : Columns) {
    Out.push_back({Column.Name, Column.DataType == VORLEX_TYPE_ZSTRING, Column.Size});
  }
  return Out;
}

// Creates Name in Database with the columns and one secondary index per
// entry of Indexes (field numbers from 1, negative for a descending field),
// then appends Rows. Values are texts: numbers as written, strings and BLOB
// contents as they stand.
inline void MakeTypedTable(TDataDirectory& Database, const std::string& Name,
                           const std::vector<TTypedColumn>& Columns, const std::vector<TRow>& Rows,
                           const std::vector<std::vector<std::int16_t>>& Indexes = {}) {
  std::vector<TFieldDefinition> Fields;
  for (const TTypedColumn& Column : Columns) {
    TFieldDefinition Field;
    Field.FieldNo = static_cast<std::uint16_t>(Fields.size() + 1);
    Field.Name = Column.Name;
    Field.DataType = Column.DataType;
    Field.Size = Column.Size;
    Field.SubType = Column.SubType;
    Fields.push_back(Field);
  }
  std::vector<TFieldDefinition*> FieldPointers;
  for (TFieldDefinition& Field : Fields) FieldPointers.push_back(&Field);
  std::array<TIndexDefinition, IndexSlotCount> Definitions{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  Definitions[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  for (std::size_t I = 0; I < Indexes.size(); ++I) {
    TIndexDefinition& Index = Definitions[I + 1];
    Index.Name = "Index" + std::to_string(I + 1);
    for (std::size_t F = 0; F < Indexes[I].size(); ++F) {
      const std::int16_t Number = Indexes[I][F];
      Index.FieldNumbers[F] = static_cast<std::int16_t>(Number < 0 ? -Number : Number);
      Index.DescendingFields[F] = Number < 0 ? 1 : 0;
    }
  }
  for (std::size_t I = 0; I < Definitions.size(); ++I) Slots[I] = &Definitions[I];
  {
    TDataCursor Creator(&Database, false);
    Creator.SetTableName(Name);
    Creator.Flags().Exclusive = true;
    TTableMaintenance(Creator).CreateTable({}, static_cast<std::uint16_t>(FieldPointers.size()),
                                           FieldPointers.data(),
                                           static_cast<std::uint8_t>(Indexes.size()), Slots);
  }
  TDataCursor Writer(&Database, false);
  Writer.SetTableName(Name);
  Writer.OpenCursor();
  std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
  for (const TRow& Row : Rows) {
    Writer.InitRecord(Buffer.data());
    for (std::size_t I = 0; I < Row.size(); ++I) {
      const auto Number = static_cast<std::uint16_t>(I + 1);
      if (!Row[I]) continue;
      const std::string& Text = *Row[I];
      switch (Columns[I].DataType) {
        case VORLEX_TYPE_ZSTRING:
          Writer.PutField(Number, Buffer.data(), Text.c_str(), false, false);
          break;
        case VORLEX_TYPE_BLOB:
          Writer.OpenBlob(Number, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite});
          Writer.PutBlob(Number, Buffer.data(), 0, Text.data(),
                         static_cast<std::int32_t>(Text.size()), TBlobFieldList::Logical);
          break;
        case VORLEX_TYPE_INT16: {
          const auto Value = static_cast<std::int16_t>(std::stoi(Text));
          Writer.PutField(Number, Buffer.data(), &Value, false, false);
          break;
        }
        case VORLEX_TYPE_FLOAT: {
          double Value = 0;
          std::from_chars(Text.data(), Text.data() + Text.size(), Value);
          Writer.PutField(Number, Buffer.data(), &Value, false, false);
          break;
        }
        default: {
          const std::int32_t Value = std::stoi(Text);
          Writer.PutField(Number, Buffer.data(), &Value, false, false);
          break;
        }
      }
    }
    Writer.AppendRecord(Buffer.data());
    // The values opened above were written with the record; they are let
    // go as the components let theirs go after a post.
    Writer.FreeAllBlobs(TBlobsToFree::All);
  }
  Writer.CloseCursor(false);
}

// MakeTypedTable for integer and string columns.
inline void MakeTable(TDataDirectory& Database, const std::string& Name,
                      const std::vector<TColumnSpec>& Columns, const std::vector<TRow>& Rows,
                      const std::vector<std::vector<std::int16_t>>& Indexes = {}) {
  std::vector<TTypedColumn> Typed;
  for (const TColumnSpec& Column : Columns) {
    Typed.push_back({.Name = Column.Name,
                     .DataType = Column.IsString ? VORLEX_TYPE_ZSTRING : VORLEX_TYPE_INT32,
                     .Size = Column.IsString ? Column.Size : std::uint16_t{0}});
  }
  MakeTypedTable(Database, Name, Typed, Rows, Indexes);
}

// A float as the shortest text that reads back, so that both engines'
// floats compare as texts.
inline std::string FloatText(double Value) {
  std::array<char, 32> Text{};
  const auto Result = std::to_chars(Text.data(), Text.data() + Text.size(), Value);
  return std::string(Text.data(), Result.ptr);
}

// The value of a physical field of a record image as text.
inline std::string FieldText(TDataCursor& Cursor, std::uint16_t Number, const std::uint8_t* Record,
                             bool Logical = false) {
  const TFieldDefinition* Definition =
      Logical ? Cursor.GetFieldDefinition(Number) : Cursor.GetPhysicalFieldDefinition(Number);
  std::vector<char> Value(static_cast<std::size_t>(Definition->PhysicalSize) + 2, 0);
  bool IsNull = false;
  if (Logical) {
    Cursor.GetField(Number, Record, Value.data(), IsNull);
  } else {
    Cursor.GetPhysicalField(Number, Record, Value.data(), IsNull);
  }
  if (IsNull) return "NULL";
  switch (Definition->DataType) {
    case VORLEX_TYPE_ZSTRING:
      return std::string(Value.data());
    case VORLEX_TYPE_INT16: {
      std::int16_t Number16 = 0;
      std::memcpy(&Number16, Value.data(), sizeof(Number16));
      return std::to_string(Number16);
    }
    case VORLEX_TYPE_INT64: {
      std::int64_t Number64 = 0;
      std::memcpy(&Number64, Value.data(), sizeof(Number64));
      return std::to_string(Number64);
    }
    case VORLEX_TYPE_FLOAT: {
      double Float = 0;
      std::memcpy(&Float, Value.data(), sizeof(Float));
      return FloatText(Float);
    }
    default:
      break;
  }
  std::int32_t Number32 = 0;
  std::memcpy(&Number32, Value.data(), sizeof(Number32));
  return std::to_string(Number32);
}

// The visible rows of a result cursor in its order (hidden "Sys__" columns
// left out).
inline TTuples ResultCursorRows(TDataCursor& Cursor) {
  TTuples Rows;
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    std::vector<std::string> Row;
    for (std::uint16_t Field = 1; Field <= Cursor.GetFieldCount(); ++Field) {
      if (Cursor.GetFieldDefinition(Field)->Name.rfind("Sys__", 0) == 0) continue;
      Row.push_back(FieldText(Cursor, Field, Buffer.data(), true));
    }
    Rows.push_back(Row);
  }
  return Rows;
}

// A SQLite database in memory holding the same tables.
class TSqlitePeer {
 public:
  TSqlitePeer() { sqlite3_open(":memory:", &FDatabase); }
  ~TSqlitePeer() { sqlite3_close(FDatabase); }
  TSqlitePeer(const TSqlitePeer&) = delete;
  TSqlitePeer& operator=(const TSqlitePeer&) = delete;

  void Execute(const std::string& Sql) {
    char* Error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDatabase, Sql.c_str(), nullptr, nullptr, &Error), SQLITE_OK)
        << (Error != nullptr ? Error : "") << " in " << Sql;
  }

  void MakeTable(const std::string& Name, const std::vector<TColumnSpec>& Columns,
                 const std::vector<TRow>& Rows) {
    std::string Sql = "CREATE TABLE " + Name + " (";
    for (std::size_t I = 0; I < Columns.size(); ++I) {
      Sql += (I > 0 ? ", " : "") + Columns[I].Name + (Columns[I].IsString ? " TEXT" : " INTEGER");
    }
    Execute(Sql + ")");
    for (const TRow& Row : Rows) {
      std::string Insert = "INSERT INTO " + Name + " VALUES (";
      for (std::size_t I = 0; I < Row.size(); ++I) {
        std::string Value = "NULL";
        if (Row[I]) Value = Columns[I].IsString ? "'" + *Row[I] + "'" : *Row[I];
        Insert += (I > 0 ? ", " : "") + Value;
      }
      Execute(Insert + ")");
    }
  }

  // The rows of a query, sorted.
  TTuples Query(const std::string& Sql) {
    TTuples Rows = OrderedQuery(Sql);
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  // SQLite's message for a statement it refuses to prepare; empty when it
  // prepares.
  std::string PrepareError(const std::string& Sql) {
    sqlite3_stmt* Statement = nullptr;
    const int Code = sqlite3_prepare_v2(FDatabase, Sql.c_str(), -1, &Statement, nullptr);
    sqlite3_finalize(Statement);
    return Code == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(FDatabase));
  }

  // The rows of a query in the order SQLite gives them.
  TTuples OrderedQuery(const std::string& Sql) {
    TTuples Rows;
    sqlite3_stmt* Statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDatabase, Sql.c_str(), -1, &Statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(FDatabase) << " in " << Sql;
    while (Statement != nullptr && sqlite3_step(Statement) == SQLITE_ROW) {
      std::vector<std::string> Row;
      for (int I = 0; I < sqlite3_column_count(Statement); ++I) {
        if (sqlite3_column_type(Statement, I) == SQLITE_FLOAT) {
          Row.push_back(FloatText(sqlite3_column_double(Statement, I)));
          continue;
        }
        const unsigned char* Text = sqlite3_column_text(Statement, I);
        Row.push_back(Text != nullptr ? reinterpret_cast<const char*>(Text) : "NULL");
      }
      Rows.push_back(Row);
    }
    sqlite3_finalize(Statement);
    return Rows;
  }

 private:
  sqlite3* FDatabase = nullptr;
};

}  // namespace vorlex::testing
