// Statement dispatch: the kind read from the leading words, the context that
// every later message names and the statement text.
#include "engine/sql/parser/sql_grammar.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Runs a table of statements through the parser and checks what dispatch leaves behind: the
// statement kind, the context name held by both parser and verifier, and the statement text. Each
// row goes through Parse, and the query it returns is compared along with the fixture's Statement,
// so the two must agree on the kind. A second test checks one complete error text, in which the
// context name stands between the message and the position.
struct TDispatchCase {
  const char* Text;
  TStatementKind Kind;
  const char* Context;
  const char* StatementText;
};

TEST_F(SqlTest, LeadingWordsChooseTheKindAndNameTheStatement) {
  // The context is made of at most two leading words in upper case. Blanks between them are kept
  // and line breaks are dropped, so "start\r\ntransaction" gives STARTTRANSACTION, and CREATE
  // UNIQUE INDEX gives CREATE UNIQUE. The statement text keeps its case and inner line breaks,
  // loses leading blanks and ends with the closing ";" if there is one.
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
      {"CREATE TABLE t (a INTEGER)", skCreateTable, "CREATE TABLE SQL statement",
       "CREATE TABLE t (a INTEGER)"},
      {"create index i on t (a)", skCreateIndex, "CREATE INDEX SQL statement",
       "create index i on t (a)"},
      {"CREATE UNIQUE INDEX i ON t (a)", skCreateIndex, "CREATE UNIQUE SQL statement",
       "CREATE UNIQUE INDEX i ON t (a)"},
      {"CREATE NOCASE INDEX i ON t (a)", skCreateIndex, "CREATE NOCASE SQL statement",
       "CREATE NOCASE INDEX i ON t (a)"},
      {"alter table t", skAlterTable, "ALTER TABLE SQL statement", "alter table t"},
      {"EMPTY TABLE t", skEmptyTable, "EMPTY TABLE SQL statement", "EMPTY TABLE t"},
      {"OPTIMIZE TABLE t", skOptimizeTable, "OPTIMIZE TABLE SQL statement", "OPTIMIZE TABLE t"},
      {"EXPORT TABLE t TO x", skExportTable, "EXPORT TABLE SQL statement", "EXPORT TABLE t TO x"},
      {"IMPORT TABLE t FROM x;", skImportTable, "IMPORT TABLE SQL statement",
       "IMPORT TABLE t FROM x;"},
      {"VERIFY TABLE t", skVerifyTable, "VERIFY TABLE SQL statement", "VERIFY TABLE t"},
      {"REPAIR TABLE t", skRepairTable, "REPAIR TABLE SQL statement", "REPAIR TABLE t"},
      {"UPGRADE TABLE t", skUpgradeTable, "UPGRADE TABLE SQL statement", "UPGRADE TABLE t"},
      {"DROP TABLE t ; DROP TABLE u", skDropTable, "DROP TABLE SQL statement", "DROP TABLE t ;"},
      {"RENAME TABLE t TO u", skRenameTable, "RENAME TABLE SQL statement", "RENAME TABLE t TO u"},
      {"DROP INDEX t.i", skDropIndex, "DROP INDEX SQL statement", "DROP INDEX t.i"},
      // Nothing after the ";" is read, not even an unterminated string.
      {"select * from t ; select 'oops", skSelect, "SELECT SQL statement", "select * from t ;"},
  };
  // CREATE INDEX and ALTER TABLE read their table while they are prepared.
  Prepare("CREATE TABLE t (a INTEGER)");
  std::string Plan;
  // The loop prepares new text on the same Statement, so this definition has to run before the
  // first Parse.
  Statement->ExecuteStatement({}, {}, Plan);
  for (const TDispatchCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TDataQuery& Query = Parse(Case.Text);
    EXPECT_EQ(Query.GetKind(), Case.Kind);
    EXPECT_EQ(Statement->GetStatementKind(), Case.Kind);
    // Parser and verifier each hold a ContextName of their own and both raise messages, so both
    // must be set.
    EXPECT_EQ(Statement->GetParser()->ContextName, Case.Context);
    EXPECT_EQ(Statement->GetVerifier()->ContextName, Case.Context);
    EXPECT_EQ(Query.GetStatementText(), Case.StatementText);
  }
}

TEST_F(SqlTest, ParseErrorsAreFormattedWithTheirPosition) {
  // The error points at the first t, not at the repeated one: "SELECT a FROM " has 14 characters,
  // which puts that t in column 15.
  const TReportedError Error = ParseError("SELECT a FROM t, t");
  EXPECT_EQ(Error.What,
            "VORLEX Engine Error # 11949 SQL parsing error - Duplicate table or table "
            "correlation name t in SELECT SQL statement at line 1, column 15");
}

}  // namespace
}  // namespace vorlex::testing
