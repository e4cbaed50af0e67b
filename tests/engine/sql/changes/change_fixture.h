// Data changes under test: SQL run through the fixture's statement, tables
// seeded alike into the engine and into a SQLite peer, and every row of a
// table read back through a cursor of the same database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/statement_parameters.h"
#include "engine/storage/datafile/field_definition.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {

// A parameter block under construction: definitions and one data buffer.
class TParameterBlock {
 public:
  void AddInteger(std::int32_t Value) {
    TFieldDefinition& Definition = Add(VORLEX_TYPE_INT32, 4);
    std::memcpy(&FBuffer[Definition.Offset + 1u], &Value, 4);
    FBuffer[Definition.Offset] = 1;
  }
  void AddString(const std::string& Value, std::uint16_t Size) {
    TFieldDefinition& Definition = Add(VORLEX_TYPE_ZSTRING, static_cast<std::uint16_t>(Size + 1));
    std::memcpy(&FBuffer[Definition.Offset + 1u], Value.c_str(), Value.size() + 1);
    FBuffer[Definition.Offset] = 1;
  }
  // A date as its stored day number.
  void AddDate(std::int32_t Day) {
    TFieldDefinition& Definition = Add(VORLEX_TYPE_DATE, 4);
    std::memcpy(&FBuffer[Definition.Offset + 1u], &Day, 4);
    FBuffer[Definition.Offset] = 1;
  }
  void AddNull(std::uint8_t Type, std::uint16_t Size) { Add(Type, Size); }
  TStatementParameters Parameters() const {
    return {static_cast<std::uint16_t>(FDefinitions.size()), FDefinitions.data(), FBuffer.data(),
            FBuffer.size()};
  }
  // The bytes and value N's definition, for a caller that changes the block
  // in place between executions.
  std::vector<char>& Buffer() { return FBuffer; }
  TFieldDefinition& Definition(std::size_t N) { return FDefinitions[N]; }

 private:
  TFieldDefinition& Add(std::uint8_t Type, std::uint16_t Size) {
    TFieldDefinition& Definition = FDefinitions.emplace_back();
    Definition.DataType = Type;
    Definition.PhysicalSize = Size;
    Definition.Offset = static_cast<std::uint16_t>(FBuffer.size());
    FBuffer.resize(FBuffer.size() + 1 + Size, '\0');
    return Definition;
  }

  std::vector<TFieldDefinition> FDefinitions;
  std::vector<char> FBuffer;
};

// The whole content of a BLOB field of each record in physical order, or
// "NULL".
inline std::vector<std::string> BlobTexts(TDataDirectory& Database, const std::string& Table,
                                          std::uint16_t Field) {
  TDataCursor Reader(&Database, false);
  Reader.SetTableName(Table);
  Reader.OpenCursor();
  std::vector<std::uint8_t> Record(Reader.GetRecordSize());
  std::vector<std::string> Texts;
  Reader.SetToBegin();
  while (Reader.GetNextRecord(Record.data()) == 0) {
    const TFieldDefinition& Definition = *Reader.GetPhysicalFieldDefinition(Field);
    if (Record[Definition.Offset] == 0) {
      Texts.push_back("NULL");
      continue;
    }
    TBlobOpenOptions Options;
    Options.Fields = TBlobFieldList::Physical;
    const std::int32_t Size = Reader.OpenBlob(Field, Record.data(), Options);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    if (Size > 0) {
      Reader.GetBlob(Field, Record.data(), 0, Text.data(), Size, TBlobFieldList::Physical);
    }
    Reader.FreeBlob(Field, Record.data(), TBlobFieldList::Physical);
    Texts.push_back(Text);
  }
  Reader.CloseCursor(false);
  return Texts;
}

// The statement runs on a database opened through the session, as the
// components open theirs: its source tables then share that database
// object, and with it the transaction state the statements see.
class ChangeTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    Statement.reset();
    Shared = Session->OpenDataDirectory("Main", Directory.Path() + "/", false, false, false);
    Statement = std::make_unique<TQueryStatement>(Shared);
  }
  void TearDown() override {
    Statement.reset();
    Session->CloseDataDirectory(Shared, false);
    SqlTest::TearDown();
  }

  // Prepares and executes Text; returns the rows affected.
  std::int32_t Run(const std::string& Text, const TStatementParameters& Parameters = {}) {
    Prepare(Text);
    return Execute(Parameters);
  }
  // Executes the prepared statement again.
  std::int32_t Execute(const TStatementParameters& Parameters = {}) {
    std::string Plan;
    Statement->ExecuteStatement(Parameters, {}, Plan);
    return Statement->GetRowsAffected();
  }
  TReportedError RunError(const std::string& Text) {
    return ErrorOf([&] { Run(Text); });
  }
  // Runs the statement on the peer; returns its count of changed rows.
  std::int32_t RunPeer(const std::string& Text) {
    Peer.Execute(Text);
    return std::stoi(Peer.Query("SELECT changes()").front().front());
  }
  // Creates the table in both engines.
  void Seed(const std::string& Name, const std::vector<TColumnSpec>& Columns,
            const std::vector<TRow>& Rows,
            const std::vector<std::vector<std::int16_t>>& Indexes = {}) {
    MakeTable(*Shared, Name, Columns, Rows, Indexes);
    Peer.MakeTable(Name, Columns, Rows);
  }
  // Every row of a table (integer and string columns), sorted.
  TTuples Rows(const std::string& Table) {
    TDataCursor Reader(Shared, false);
    Reader.SetTableName(Table);
    Reader.OpenCursor();
    std::vector<std::uint8_t> Record(Reader.GetRecordSize());
    TTuples Result;
    Reader.SetToBegin();
    while (Reader.GetNextRecord(Record.data()) == 0) {
      std::vector<std::string> Row;
      for (std::uint16_t N = 1; N <= Reader.GetFieldCount(); ++N) {
        Row.push_back(FieldText(Reader, N, Record.data()));
      }
      Result.push_back(Row);
    }
    Reader.CloseCursor(false);
    std::sort(Result.begin(), Result.end());
    return Result;
  }
  std::int32_t Count(const std::string& Table) {
    return static_cast<std::int32_t>(Rows(Table).size());
  }

  TDataDirectory* Shared = nullptr;
  TSqlitePeer Peer;
};

}  // namespace vorlex::testing
