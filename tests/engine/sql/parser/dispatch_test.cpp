// Statement dispatch: the kind read from the leading words, the context that
// every later message names, the statement text, and the statements that are
// recognised but whose grammar the engine does not have yet.
#include "engine/sql/parser/sql_grammar.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

struct TDispatchCase {
  const char* Text;
  TStatementKind Kind;
  const char* Context;
  const char* StatementText;
};

TEST_F(SqlTest, LeadingWordsChooseTheKindAndNameTheStatement) {
  const TDispatchCase Cases[] = {
      {"select * from t", skSelect, "SELECT SQL statement", "select * from t"},
      {"(select * from t)", skSelect, "SELECT SQL statement", "(select * from t)"},
      {"  Insert Into t VALUES (1)", skInsert, "INSERT SQL statement", "Insert Into t VALUES (1)"},
      {"update t set a = 1", skUpdate, "UPDATE SQL statement", "update t set a = 1"},
      {"delete from t;", skDelete, "DELETE SQL statement", "delete from t;"},
      {"start   transaction", skStartTransaction, "START   TRANSACTION SQL statement",
       "start   transaction"},
      {"start\r\ntransaction", skStartTransaction, "STARTTRANSACTION SQL statement",
       "start\r\ntransaction"},
      {"rollback work", skRollback, "ROLLBACK SQL statement", "rollback work"},
      {"commit work flush", skCommit, "COMMIT SQL statement", "commit work flush"},
      // Nothing after the ";" is read, not even an unterminated string.
      {"select * from t ; select 'oops", skSelect, "SELECT SQL statement", "select * from t ;"},
  };
  for (const TDispatchCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TDataQuery& Query = Prepare(Case.Text);
    EXPECT_EQ(Query.GetKind(), Case.Kind);
    EXPECT_EQ(Statement->GetStatementKind(), Case.Kind);
    EXPECT_EQ(Statement->GetParser()->ContextName, Case.Context);
    EXPECT_EQ(Statement->GetVerifier()->ContextName, Case.Context);
    EXPECT_EQ(Query.GetStatementText(), Case.StatementText);
  }
}

TEST_F(SqlTest, DefinitionAndMaintenanceStatementsAreRecognisedButRefused) {
  const std::pair<const char*, const char*> Cases[] = {
      {"CREATE TABLE t (a INTEGER)", "CREATE TABLE"},
      {"create index i on t (a)", "CREATE INDEX"},
      {"CREATE UNIQUE INDEX i ON t (a)", "CREATE UNIQUE"},
      {"CREATE NOCASE INDEX i ON t (a)", "CREATE NOCASE"},
      {"ALTER TABLE t ADD b INTEGER", "ALTER TABLE"},
      {"EMPTY TABLE t", "EMPTY TABLE"},
      {"OPTIMIZE TABLE t", "OPTIMIZE TABLE"},
      {"EXPORT TABLE t TO 'x'", "EXPORT TABLE"},
      {"IMPORT TABLE t FROM 'x'", "IMPORT TABLE"},
      {"VERIFY TABLE t", "VERIFY TABLE"},
      {"REPAIR TABLE t", "REPAIR TABLE"},
      {"UPGRADE TABLE t", "UPGRADE TABLE"},
      {"DROP TABLE t", "DROP TABLE"},
      {"RENAME TABLE t TO u", "RENAME TABLE"},
      {"DROP INDEX t.i", "DROP INDEX"},
  };
  for (const auto& [Text, Words] : Cases) {
    SCOPED_TRACE(Text);
    const TReportedError Error = PrepareError(Text, 2, 3);
    EXPECT_EQ(Error.Code, 11949);
    EXPECT_EQ(Error.Message, std::string(Words) + " SQL statement is not supported");
    EXPECT_EQ(Error.Line, 2);
    EXPECT_EQ(Error.Column, 3);
    EXPECT_EQ(Statement->GetStatementKind(), skNone);
  }
}

TEST_F(SqlTest, ParseErrorsAreFormattedWithTheirPosition) {
  const TReportedError Error = PrepareError("SELECT a FROM t, t");
  EXPECT_EQ(Error.What,
            "VORLEX Engine Error # 11949 SQL parsing error - Duplicate table or table "
            "correlation name t in SELECT SQL statement at line 1, column 15");
}

}  // namespace
}  // namespace vorlex::testing
