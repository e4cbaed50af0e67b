// The engine components started for one test and stopped after it, with a
// private directory for databases and the default session's temporary
// tables, and helpers that write and read rows through SQL statements on a
// database component's engine database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/statement/query_statement.h"
#include "platform/data/database_error.h"
#include "tests/support/engine_errors.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

class ComponentsTest : public ::testing::Test {
 public:
  void SetUp() override {
    StartEngineComponents();
    Session()->SetPrivateDir(Directory.Path());
  }
  void TearDown() override { StopEngineComponents(); }

  // Runs one statement on the database; returns the rows it affected.
  static std::int32_t Run(TVORLEXDatabase& Database, const std::string& Text) {
    TQueryStatement Statement(Database.GetHandle());
    Statement.PrepareStatement(Text, 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
    return Statement.GetRowsAffected();
  }
  // The number of rows of a table.
  static std::int32_t Count(TVORLEXDatabase& Database, const std::string& Table) {
    TQueryStatement Statement(Database.GetHandle());
    Statement.PrepareStatement("SELECT * FROM " + Table, 1, 1);
    std::string Plan;
    TDataCursor* Result = Statement.ExecuteStatement({}, {}, Plan);
    return Result == nullptr ? -1 : Result->GetRecordCount();
  }

  TempDir Directory;
};

}  // namespace vorlex::testing
