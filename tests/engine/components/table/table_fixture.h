// The table tests' setting: the engine components started, a database
// component "Main" on a private directory, and helpers that make table
// components on it, run SQL and read a dataset's rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/components/table/vorlex_table.h"
#include "platform/data/database_error.h"
#include "tests/support/engine_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

class TableTest : public ::testing::Test {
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

  // A closed table component on "Main".
  static std::unique_ptr<TVORLEXTable> MakeTable(const std::string& Name) {
    auto Table = std::make_unique<TVORLEXTable>(nullptr);
    Table->SetDatabaseName("Main");
    Table->SetTableName(Name);
    return Table;
  }
  // Runs SQL on "Main"; the rows it affected.
  std::int32_t Exec(const std::string& SQL) { return Database->Execute(SQL); }
  // Every row of an open dataset as "a|b|..." (NULL as "<null>") from the
  // first record on, or from where it stands with FromHere.
  static std::vector<std::string> Rows(TDataSet& DataSet, bool FromHere = false) {
    std::vector<std::string> Result;
    if (!FromHere) DataSet.First();
    while (!DataSet.Eof()) {
      Result.push_back(Row(DataSet));
      DataSet.Next();
    }
    return Result;
  }
  static std::string Row(TDataSet& DataSet) {
    std::string Text;
    for (int I = 0; I < DataSet.FieldCount(); ++I) {
      TField* Field = DataSet.Fields()[I];
      if (I > 0) Text += "|";
      Text += Field->IsNull() ? "<null>" : Field->AsString();
    }
    return Text;
  }
  std::string FilePath(const std::string& Name) const { return Directory.Path() + "/" + Name; }

  TempDir Directory;
  std::unique_ptr<TVORLEXDatabase> Database;
};

}  // namespace vorlex::testing
