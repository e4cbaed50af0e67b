// Statements a client prepared or ran and never freed, left to the end of
// its session (a client that goes away does exactly this). A SELECT's
// result lives in a database of its own that the statement closes; the
// session's end must free the statement first, never the result's database
// under it (under the sanitizers, a use after free).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/engine/data_engine.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::hostile {
namespace {

void RunStatement(TDataDirectory& Database, const std::string& Text) {
  TQueryStatement Statement(&Database);
  Statement.PrepareStatement(Text, 1, 1);
  std::string Plan;
  Statement.ExecuteStatement({}, {}, Plan);
}

TEST(AbandonedStatementsTest, TheSessionsEndFreesStatementsLeftOpen) {
  const struct {
    const char* Text;
    bool Execute;
  } Cases[] = {
      {"SELECT * FROM t WHERE a > 1", false},
      {"SELECT * FROM t WHERE a > 1", true},
      {"SELECT t.a, u.k FROM t JOIN u ON t.a = u.a", false},
      {"SELECT b, COUNT(*) FROM t GROUP BY b", true},
      {"UPDATE t SET b = 'x' WHERE a = 2", true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Text) + (Case.Execute ? ", executed" : ", prepared"));
    testing::TFreshEngine Fresh;
    auto Session = std::make_unique<TDataSession>(&Fresh.Engine());
    TDataDirectory* Database = Session->OpenDataDirectory("Main", Fresh.Path(), false, true, false);
    for (const char* Text :
         {"CREATE TABLE t (a INTEGER, b VARCHAR(10), PRIMARY KEY (a))",
          "CREATE TABLE u (a INTEGER, k INTEGER)", "INSERT INTO t VALUES (1, 'one')",
          "INSERT INTO t VALUES (2, 'two')", "INSERT INTO u VALUES (2, 20)"})
      RunStatement(*Database, Text);
    // Owned by the database, as a server's statements are.
    auto* Left = new TQueryStatement(Database);
    Left->PrepareStatement(Case.Text, 1, 1);
    if (Case.Execute) {
      std::string Plan;
      Left->ExecuteStatement({}, {}, Plan);
    }
    Session.reset();
  }
}

}  // namespace
}  // namespace vorlex::hostile
