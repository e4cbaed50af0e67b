// An engine, a local session and a database over a private directory, with
// one statement to prepare SQL text on, and helpers that turn a parse error
// into the text, line and column it reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

// What an engine error reports.
struct TReportedError {
  int Code = 0;
  std::string Message;  // the message context
  std::string What;     // the whole formatted text
  int Line = 0;
  int Column = 0;
};

template <typename TBody>
TReportedError ErrorOf(TBody&& Body) {
  try {
    Body();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.ErrorMessage, E.what(), E.ErrorLine, E.ErrorColumn};
  }
  return {};
}

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<TScopedDataEngine>();
    Engine->Engine().Initialize("vorlex.lck");
    Session = std::make_unique<TDataSession>(&Engine->Engine());
    Database = std::make_unique<TDataDirectory>(Session.get(), "Main", Directory.Path() + "/");
    Statement = std::make_unique<TQueryStatement>(Database.get());
  }
  void TearDown() override {
    Statement.reset();
    Database.reset();
    Session.reset();
    Engine.reset();
  }

  // Prepares Text on the fixture's statement and returns its query.
  TDataQuery& Prepare(const std::string& Text, std::int32_t Line = 1, std::int32_t Column = 1) {
    Statement->PrepareStatement(Text, Line, Column);
    return *Statement->GetQuery();
  }
  // Parses Text without preparing it: the parse tree as the parser left it.
  TDataQuery& Parse(const std::string& Text, std::int32_t Line = 1, std::int32_t Column = 1) {
    Statement->ParseStatement(Text, Line, Column);
    return *Statement->GetQuery();
  }
  TReportedError ParseError(const std::string& Text, std::int32_t Line = 1,
                            std::int32_t Column = 1) {
    return ErrorOf([&] { Statement->ParseStatement(Text, Line, Column); });
  }
  TReportedError PrepareError(const std::string& Text, std::int32_t Line = 1,
                              std::int32_t Column = 1) {
    return ErrorOf([&] { Statement->PrepareStatement(Text, Line, Column); });
  }

  TempDir Directory;
  std::unique_ptr<TScopedDataEngine> Engine;
  std::unique_ptr<TDataSession> Session;
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TQueryStatement> Statement;
};

}  // namespace vorlex::testing
