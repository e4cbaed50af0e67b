// The dataset tests' setting: the engine components started, a database
// component on a private directory holding the people table, and a test
// dataset whose handle is a cursor on that table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/cursor/tableops/table_operations.h"
#include "platform/data/database_error.h"
#include "tests/engine/components/dataset/people_table.h"
#include "tests/support/engine_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

// A dataset over a cursor on "people" (none when the test asks for none).
class TPeopleDataSet : public TVORLEXDataSet {
 public:
  explicit TPeopleDataSet(TDataDirectory* Database)
      : TVORLEXDataSet(nullptr), FDatabase(Database) {}
  ~TPeopleDataSet() override { Close(); }

  void ImportTable(const std::string&, char, bool, const TStrings*, const std::string&,
                   const std::string&, char) override {}
  void ExportTable(const std::string&, char, bool, const TStrings*, const std::string&,
                   const std::string&, char) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  using TDataSet::SetBufferCount;
  using TVORLEXDataSet::RecBufSize;
  bool NoHandle = false;

 protected:
  TDataCursor* CreateHandle() override { return NoHandle ? nullptr : OpenPeople(FDatabase); }

 private:
  TDataDirectory* FDatabase;
};

class DataSetTest : public ::testing::Test {
 public:
  static constexpr int RowCount = 2000;

  void SetUp() override {
    StartEngineComponents();
    Session()->SetPrivateDir(Directory.Path());
    Database = std::make_unique<TVORLEXDatabase>(nullptr);
    Database->SetDatabaseName("Main");
    Database->SetDirectory(Directory.Path());
    Database->Open();
    CreatePeople(Handle(), RowCount);
  }
  void TearDown() override {
    Database.reset();
    StopEngineComponents();
  }

  TDataDirectory* Handle() const { return Database->GetHandle(); }
  std::unique_ptr<TPeopleDataSet> OpenDataSet() {
    auto DataSet = std::make_unique<TPeopleDataSet>(Handle());
    DataSet->Open();
    return DataSet;
  }

  TempDir Directory;
  std::unique_ptr<TVORLEXDatabase> Database;
};

// The active record of a dataset over the people table, as the bare cursor
// would read it.
TPerson PersonOf(TDataSet& DataSet);

}  // namespace vorlex::testing
