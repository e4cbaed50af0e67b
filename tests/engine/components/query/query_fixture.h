// The query tests' setting: the engine components started, a database
// component "Main" on a private directory, and helpers that make queries on
// it and read their rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "platform/data/database_error.h"
#include "tests/support/engine_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

class QueryTest : public ::testing::Test {
 public:
  void SetUp() override {
    StartEngineComponents();
    Session()->SetPrivateDir(Directory.Path());
    Database = std::make_unique<TVORLEXDatabase>(nullptr);
    Database->SetDatabaseName("Main");
    Database->SetDirectory(Directory.Path());
  }
  void TearDown() override {
    Database.reset();
    StopEngineComponents();
  }

  // A query on "Main" with that text (not opened).
  static std::unique_ptr<TVORLEXQuery> MakeQuery(const std::string& SQL, bool Live = false) {
    auto Query = std::make_unique<TVORLEXQuery>(nullptr);
    Query->SetDatabaseName("Main");
    Query->SetRequestLive(Live);
    Query->SetSQLText(SQL);
    return Query;
  }
  // Runs a statement or script with ExecSQL; the rows it affected.
  static std::int32_t Exec(const std::string& SQL) {
    auto Query = MakeQuery(SQL);
    Query->ExecSQL();
    return Query->RowsAffected();
  }
  // Every row of an open dataset as "a|b|..." texts (NULL as "<null>"),
  // from the first record on.
  static std::vector<std::string> Rows(TDataSet& DataSet) {
    std::vector<std::string> Result;
    DataSet.First();
    while (!DataSet.Eof()) {
      std::string Row;
      for (int I = 0; I < DataSet.FieldCount(); ++I) {
        TField* Field = DataSet.Fields()[I];
        if (I > 0) Row += "|";
        Row += Field->IsNull() ? "<null>" : Field->AsString();
      }
      Result.push_back(Row);
      DataSet.Next();
    }
    return Result;
  }
  static std::vector<std::string> RowsOf(const std::string& SQL) {
    auto Query = MakeQuery(SQL);
    Query->Open();
    return Rows(*Query);
  }

  TempDir Directory;
  std::unique_ptr<TVORLEXDatabase> Database;
};

// The message of an EDatabaseError raised by Body; empty when none is. (The
}  // namespace vorlex::testing
