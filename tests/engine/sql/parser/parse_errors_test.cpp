// Every message of the statement grammars, with the line and column of the
// token it names.
#include <string>
#include <vector>

#include "engine/sql/sources/source_table.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Drives failing statements through the parser and compares each error's message, line and column
// with a table row. The tests are grouped by grammar: dispatch, SELECT, data changes and
// transactions, table and index definitions, ALTER TABLE and maintenance. Expect, in the fixture
// class, runs the rows one after another on the same Statement and also checks that every failure
// clears it. The last two tests cover text that starts at another position and the context name
// after a nested query.
struct TErrorCase {
  const char* Text;
  const char* Message;
  int Line;
  int Column;
};

// This wording appears after both "Missing" and "Expected", so it is shared by the dispatch rows.
// The comparison is exact: the order of the words, the commas and the final "or" all count. The
// blank that ends the first literal separates EXPORT from IMPORT when the two literals are joined.
constexpr const char* kLeadingWords =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// Supplies the shared check for rows of failing statements. The Statement is not renewed between
// rows, so anything left by one failure could show up in the checks of the next.
class ParseErrorTest : public SqlTest {
 protected:
  // Line and Column say where the text itself starts, not where the error is expected. With the
  // defaults of 1 and 1, the positions in the rows can be counted directly in the text.
  void Expect(const std::vector<TErrorCase>& Cases, std::int32_t Line = 1,
              std::int32_t Column = 1) {
    for (const TErrorCase& Case : Cases) {
      // Adds the statement to any failure below, since all rows of a test share the same checks.
      SCOPED_TRACE(Case.Text);
      const TReportedError Error = ParseError(Case.Text, Line, Column);
      // All these errors share one code, so only the message and position tell them apart.
      EXPECT_EQ(Error.Code, 11949);
      // Message is the bare sentence, without the engine prefix and the position that the full
      // error text carries.
      EXPECT_EQ(Error.Message, Case.Message);
      EXPECT_EQ(Error.Line, Case.Line);
      EXPECT_EQ(Error.Column, Case.Column);
      // A failed prepare leaves nothing behind.
      EXPECT_EQ(Statement->GetStatementKind(), skNone);
      // Some rows fail at or after a "?", as in "HAVING a = ?", so the count and the list must
      // both be back to empty.
      EXPECT_EQ(Statement->GetParameterCount(), 0);
      EXPECT_TRUE(Statement->GetParameters().empty());
      // Many rows fail after FROM was read. "SELECT * FROM t TOP x" has already passed its table t
      // when TOP is refused, and that source must not remain.
      EXPECT_TRUE(Statement->GetQuery()->SourceTables().empty());
    }
  }
};

// Until the statement kind is settled, messages end in plain "SQL statement". CREATE VIEW and
// ALTER t therefore name no kind, although their first word was recognized.
TEST_F(ParseErrorTest, Dispatch) {
  const std::string Expected = std::string("Expected ") + kLeadingWords;
  // The rows keep plain pointers, and c_str() here points into a temporary string. That string
  // lives until the end of the full expression, which is the whole Expect call, so the pointers
  // must not be kept beyond it.
  Expect({
      {"", (std::string("Missing ") + kLeadingWords + " in SQL statement").c_str(), 1, 1},
  });
  // When something is missing, the column is one past the end of the text: RENAME has 6
  // characters, so the error is at column 7. Leading blanks count, which puts SELEKT in column 3.
  // A word in brackets is a name and not a keyword, so [SELECT] does not start a statement, and
  // the message shows it with its brackets.
  Expect({
      {"  SELEKT * FROM t", (Expected + " but instead found SELEKT in SQL statement").c_str(), 1,
       3},
      {"[SELECT] * FROM t", (Expected + " but instead found [SELECT] in SQL statement").c_str(), 1,
       1},
      {"CREATE VIEW v",
       "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement", 1, 8},
      {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement", 1, 6},
      {"ALTER t", "Expected TABLE but instead found t in SQL statement", 1, 7},
      {"RENAME", "Missing TABLE in SQL statement", 1, 7},
      {"START WORK", "Expected TRANSACTION but instead found WORK in SQL statement", 1, 7},
      {"( INSERT INTO t VALUES (1))", "Expected SELECT but instead found INSERT in SQL statement",
       1, 3},
  });
}

// Several rows show which token is blamed. A duplicate name is reported at the first table that
// uses it and compared without regard to case: in "t X, u x" the message says x but the column,
// 15, is that of t. Nested aggregates are reported at the outer function, so "1 + SUM(MAX(a))"
// points at SUM in column 12. An integer that is too large is reported like a word, as "Expected
// Integer".
TEST_F(ParseErrorTest, Select) {
  // Clause order decides many of these cases. ORDER BY ends the query, so a UNION after it is
  // unexpected. INTO is accepted neither in a subquery nor in a merged SELECT. After JOIN u, the
  // word WHERE is read as the correlation name, so the parser misses ON only at the following a,
  // in column 30. In "SELECT @@ROWCOUNT" the two signs take columns 8 and 9, and the error names
  // the word after them in column 10.
  Expect({
      {"SELECT a", "Missing FROM in SELECT SQL statement", 1, 9},
      {"SELECT a b c FROM t", "Expected FROM but instead found c in SELECT SQL statement", 1, 12},
      {"SELECT * FROM t, t", "Duplicate table or table correlation name t in SELECT SQL statement",
       1, 15},
      {"SELECT * FROM t X, u x",
       "Duplicate table or table correlation name x in SELECT SQL statement", 1, 15},
      {"SELECT * FROM t FULL OUTER JOIN u ON t.a = u.a",
       "Invalid expression FULL found  in SELECT SQL statement", 1, 17},
      {"SELECT COUNT(*) + a FROM t",
       "Invalid use of non-aggregated column in expression in SELECT SQL statement", 1, 19},
      {"SELECT SUM(MAX(a)) FROM t",
       "Invalid nesting of aggregate functions in SELECT SQL statement", 1, 8},
      {"SELECT 1 + SUM(MAX(a)) FROM t",
       "Invalid nesting of aggregate functions in SELECT SQL statement", 1, 12},
      {"SELECT * FROM t TOP x", "Expected Integer but instead found x in SELECT SQL statement", 1,
       21},
      {"SELECT * FROM t TOP 99999999999",
       "Expected Integer but instead found 99999999999 in SELECT SQL statement", 1, 21},
      {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
       "Expected end of statement but instead found UNION in SELECT SQL statement", 1, 28},
      {"SELECT a FROM t UNION DELETE FROM u",
       "Expected SELECT but instead found DELETE in SELECT SQL statement", 1, 23},
      {"SELECT * FROM t AS", "Missing table correlation name in SELECT SQL statement", 1, 19},
      {"SELECT * FROM t AS 'x'",
       "Expected table correlation name but instead found 'x' in SELECT SQL statement", 1, 20},
      {"SELECT * FROM 5", "Expected table name but instead found 5 in SELECT SQL statement", 1, 15},
      {"SELECT * FROM db\\", "Missing table name in SELECT SQL statement", 1, 18},
      {"SELECT * FROM t ENCRYPTED WITH x",
       "Expected String but instead found x in SELECT SQL statement", 1, 32},
      {"SELECT * FROM t ENCRYPTED 'x'",
       "Expected WITH but instead found 'x' in SELECT SQL statement", 1, 27},
      {"SELECT * FROM t LOCALE CODE 99999999",
       "Expected locale code but instead found 99999999 in SELECT SQL statement", 1, 29},
      {"SELECT * FROM t LOCALE Klingon",
       "Expected locale constant but instead found Klingon in SELECT SQL statement", 1, 24},
      {"SELECT * FROM t GROUP a", "Expected BY but instead found a in SELECT SQL statement", 1, 23},
      {"SELECT * FROM t ORDER a", "Expected BY but instead found a in SELECT SQL statement", 1, 23},
      {"SELECT * FROM t ORDER BY a + 1",
       "Expected column name, or constant value but instead found + in SELECT SQL statement", 1,
       28},
      {"SELECT * FROM t ORDER BY 'x'",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
       "found 'x' in SELECT SQL statement",
       1, 26},
      {"SELECT * FROM ((t JOIN u ON t.a = u.a)", "Missing ) in SELECT SQL statement", 1, 39},
      {"SELECT * FROM t LEFT u", "Expected JOIN but instead found u in SELECT SQL statement", 1,
       22},
      // Only EXCLUSIVE and ON end a joined table's item.
      {"SELECT * FROM t JOIN u WHERE a = 1",
       "Expected ON but instead found a in SELECT SQL statement", 1, 30},
      {"SELECT * FROM t x JOIN u x ON 1 = 1",
       "Duplicate table or table correlation name x in SELECT SQL statement", 1, 15},
      {"SELECT * FROM t WHERE a IN (SELECT b INTO r FROM u)",
       "Invalid expression INTO found  in SELECT SQL statement", 1, 38},
      {"SELECT a FROM t UNION SELECT a INTO r FROM u",
       "Invalid expression INTO found  in SELECT SQL statement", 1, 32},
      {"(SELECT * FROM t", "Missing ) in SELECT SQL statement", 1, 17},
      {"SELECT * FROM t WHERE", "Missing expression in SELECT SQL statement", 1, 22},
      {"SELECT * FROM t HAVING a = ?", "Invalid expression ? found  in SELECT SQL statement", 1,
       28},
      {"SELECT a AS 1 FROM t", "Expected column name but instead found 1 in SELECT SQL statement",
       1, 13},
      {"SELECT @@ROWCOUNT", "Expected IDENTITY but instead found ROWCOUNT in SELECT SQL statement",
       1, 10},
      {"SELECT @@IDENTITY FROM t",
       "Expected end of statement but instead found FROM in SELECT SQL statement", 1, 19},
  });
}

// The first table in the FROM of an UPDATE must repeat the updated table, and its correlation name
// must match as well. "UPDATE t x SET a = 1 FROM t y" therefore fails at y in column 29, and the
// form with AS and two blanks at column 33. If another source repeats the name, the error goes
// back to the updated table in column 8.
TEST_F(ParseErrorTest, DataChangesAndTransactions) {
  // An optional correlation name can take a word meant for something else. In "UPDATE t a = 1" the
  // a is read as that name, so the error is the "=" in column 12, where SET was due. COMMIT is not
  // taken this way: after "FROM u" it starts the commit clause of the INSERT, which then lacks
  // INTERVAL or FLUSH.
  Expect({
      {"INSERT t VALUES (1)", "Expected INTO but instead found t in INSERT SQL statement", 1, 8},
      {"INSERT INTO t (a) 1",
       "Expected VALUES or SELECT but instead found 1 in INSERT SQL statement", 1, 19},
      {"INSERT INTO t (a + 1) VALUES (1)",
       "Expected column name but instead found + in INSERT SQL statement", 1, 18},
      {"INSERT INTO t VALUES (1", "Missing ) in INSERT SQL statement", 1, 24},
      {"INSERT INTO t (SELECT * FROM u", "Missing ) in INSERT SQL statement", 1, 31},
      {"INSERT INTO t SELECT * FROM u COMMIT",
       "Missing INTERVAL and/or FLUSH in INSERT SQL statement", 1, 37},
      {"INSERT INTO t SELECT * FROM u x y",
       "Expected end of statement but instead found y in INSERT SQL statement", 1, 33},
      {"DELETE FROM t COMMIT INTERVAL", "Missing Integer in DELETE SQL statement", 1, 30},
      {"DELETE FROM t COMMIT x",
       "Expected INTERVAL and/or FLUSH but instead found x in DELETE SQL statement", 1, 22},
      {"DELETE t", "Expected FROM but instead found t in DELETE SQL statement", 1, 8},
      {"DELETE FROM t, t", "Duplicate table or table correlation name t in DELETE SQL statement", 1,
       13},
      {"UPDATE t SET a = 1 FROM u",
       "Expected UPDATE table name but instead found u in UPDATE SQL statement", 1, 25},
      {"UPDATE t SET a = 1 FROM db\\u",
       "Expected UPDATE table name but instead found db\\u in UPDATE SQL statement", 1, 25},
      {"UPDATE t x SET a = 1 FROM t y",
       "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", 1, 29},
      {"UPDATE t x SET a = 1 FROM t AS  y",
       "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", 1, 33},
      {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement", 1, 16},
      {"UPDATE 1 SET a = 1", "Expected table name but instead found 1 in UPDATE SQL statement", 1,
       8},
      {"UPDATE t a = 1", "Expected SET but instead found = in UPDATE SQL statement", 1, 12},
      {"UPDATE t SET a = 1 FROM t, u t",
       "Duplicate table or table correlation name t in UPDATE SQL statement", 1, 8},
      {"ROLLBACK x", "Expected end of statement but instead found x in ROLLBACK SQL statement", 1,
       10},
      {"COMMIT WORK FLUSH NOW",
       "Expected end of statement but instead found NOW in COMMIT SQL statement", 1, 19},
      {"START TRANSACTION WITH", "Missing table name in START TRANSACTION SQL statement", 1, 23},
      {"START TRANSACTION WITH a,", "Missing table name in START TRANSACTION SQL statement", 1, 26},
  });
}

// A column definition reads its attributes in a fixed order and stops at the first word that does
// not fit. The error is then about the ")" or "," that should follow, not about the attribute: NOT
// NULL after DEFAULT 1 gives "Expected )". Whole-table clauses are ordered too, so INDEX PAGE SIZE
// is refused once DESCRIPTION and its LOCALE have been read.
TEST_F(ParseErrorTest, TableDefinitions) {
  // A number can be a valid token and still be refused by its clause: COMPRESS 300 is reported as
  // "Expected Integer" at the 300. A sign is read before its constant, so "MAX -" lacks the
  // expression after the minus, in column 32. Single quotes make a string, which cannot be a
  // column name, while PRIMARY after a "," starts a key and then needs KEY.
  Expect({
      // After a "," INDEX is a column name, not the start of the options.
      {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 1024)",
       "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement", 1, 34},
      // Attributes only in their order: the column ends after DEFAULT 1.
      {"CREATE TABLE t (a INTEGER DEFAULT 1 NOT NULL)",
       "Expected ) but instead found NOT in CREATE TABLE SQL statement", 1, 37},
      {"CREATE TABLE t (a INTEGER DEFAULT x)",
       "Expected default expression but instead found x in CREATE TABLE SQL statement", 1, 35},
      {"CREATE TABLE t (a INTEGER MIN a)",
       "Expected minimum expression but instead found a in CREATE TABLE SQL statement", 1, 31},
      {"CREATE TABLE t (a INTEGER MAX -",
       "Missing maximum expression in CREATE TABLE SQL statement", 1, 32},
      {"CREATE TABLE t (a INTEGER CHARCASE big)",
       "Expected UPPER, LOWER, or NOCHANGE but instead found big in CREATE TABLE SQL statement", 1,
       36},
      {"CREATE TABLE t (a INTEGER COMPRESS x)",
       "Expected Integer but instead found x in CREATE TABLE SQL statement", 1, 36},
      {"CREATE TABLE t (a INTEGER COMPRESS 300)",
       "Expected Integer but instead found 300 in CREATE TABLE SQL statement", 1, 36},
      {"CREATE TABLE t (a)",
       "Expected SQL data type but instead found ) in CREATE TABLE SQL "
       "statement",
       1, 18},
      {"CREATE TABLE t ('a' INTEGER)",
       "Expected column name but instead found 'a' in CREATE TABLE SQL statement", 1, 17},
      {"CREATE TABLE t (a VARCHAR(x))",
       "Expected constant value but instead found x in CREATE TABLE SQL statement", 1, 27},
      {"CREATE TABLE t a INTEGER", "Expected ( but instead found a in CREATE TABLE SQL statement",
       1, 16},
      {"CREATE TABLE t (a INTEGER, PRIMARY (a))",
       "Expected KEY but instead found ( in CREATE TABLE SQL statement", 1, 36},
      {"CREATE TABLE t (a INTEGER) x",
       "Expected end of statement but instead found x in CREATE TABLE SQL statement", 1, 28},
      {"CREATE TABLE t (a INTEGER USER VERSION 1)",
       "Expected MAJOR or MINOR but instead found VERSION in CREATE TABLE SQL statement", 1, 32},
      {"CREATE TABLE t (a INTEGER TEXT (a))",
       "Expected INDEX but instead found ( in CREATE TABLE SQL statement", 1, 32},
      {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP 'x')",
       "Expected WORDS but instead found 'x' in CREATE TABLE SQL statement", 1, 47},
      // Constants only: the expression is evaluated as the statement is read.
      {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP WORDS 'a' + 'b')",
       "Expected constant value but instead found + in CREATE TABLE SQL statement", 1, 57},
      {"CREATE TABLE t (a INTEGER, b INTEGER, DESCRIPTION 'x' LOCALE CODE 0 INDEX PAGE SIZE 1)",
       "Expected ) but instead found INDEX in CREATE TABLE SQL statement", 1, 69},
  });
}

// In CREATE UNIQUE the context name is already set when INDEX turns out to be missing, so the
// message names CREATE UNIQUE. CREATE VIEW, by contrast, fails before any context is chosen.
TEST_F(ParseErrorTest, IndexDefinitions) {
  // CREATE takes IF NOT EXISTS, so the EXISTS right after IF fails in column 17. DROP INDEX needs
  // the table, a "." and the index name. "DROP INDEX t" ends in column 12 and the missing name is
  // reported at 13, while "t i" without the "." is refused at the i in column 14.
  Expect({
      {"CREATE UNIQUE i ON t (a)",
       "Expected INDEX but instead found i in CREATE UNIQUE SQL "
       "statement",
       1, 15},
      {"CREATE INDEX 'i' ON t (a)",
       "Expected index name but instead found 'i' in CREATE INDEX SQL statement", 1, 14},
      {"CREATE INDEX i t (a)", "Expected ON but instead found t in CREATE INDEX SQL statement", 1,
       16},
      {"CREATE INDEX i ON t a", "Expected ( but instead found a in CREATE INDEX SQL statement", 1,
       21},
      {"CREATE INDEX i ON t (a) COMPRESS ALL",
       "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE INDEX SQL "
       "statement",
       1, 34},
      {"CREATE INDEX IF EXISTS i ON t (a)",
       "Expected NOT but instead found EXISTS in CREATE INDEX SQL statement", 1, 17},
      // Without an index name DROP INDEX would reach the primary index.
      {"DROP INDEX t", "Missing index name in DROP INDEX SQL statement", 1, 13},
      {"DROP INDEX t i", "Expected index name but instead found i in DROP INDEX SQL statement", 1,
       14},
      {"DROP INDEX t.'i'", "Expected index name but instead found 'i' in DROP INDEX SQL statement",
       1, 14},
  });
}

// Each action reads its own words before it can fail, so the position shows how far it got. UNIQUE
// after ADD introduces a primary key here and not a column, which is why KEY in column 26 is
// refused with "Expected PRIMARY".
TEST_F(ParseErrorTest, AlterTable) {
  // NOBACKUP closes the statement. A DESCRIPTION after it is not read as a further action but
  // reported as text beyond the end, in column 38.
  Expect({
      {"ALTER TABLE t ADD a", "Missing SQL data type in ALTER TABLE SQL statement", 1, 20},
      {"ALTER TABLE t ADD x INTEGER AT y",
       "Expected Integer but instead found y in ALTER TABLE SQL statement", 1, 32},
      {"ALTER TABLE t REDEFINE a 'b'",
       "Expected column name but instead found 'b' in ALTER TABLE SQL statement", 1, 26},
      {"ALTER TABLE t DROP PRIMARY", "Missing KEY in ALTER TABLE SQL statement", 1, 27},
      {"ALTER TABLE t ADD UNIQUE KEY (a)",
       "Expected PRIMARY but instead found KEY in ALTER TABLE SQL statement", 1, 26},
      {"ALTER TABLE t DROP COLUMN IF a",
       "Expected EXISTS but instead found a in ALTER TABLE SQL statement", 1, 30},
      {"ALTER TABLE t ADD a INTEGER NOBACKUP DESCRIPTION 'x'",
       "Expected end of statement but instead found DESCRIPTION in ALTER TABLE SQL statement", 1,
       38},
  });
}

// A file name is a name token, so it is written bare or in brackets; the string 'f.txt' is
// refused. The date and time formats are the opposite: they must be strings, and the bare word
// yyyy is refused. The direction word depends on the statement, TO for EXPORT and FROM for IMPORT.
TEST_F(ParseErrorTest, Maintenance) {
  // The delimiter is taken from a string, so the empty string '' has no character to give and is
  // refused in column 31. The options have one order, so DELIMITER after DATE counts as text
  // beyond the end. An optional word that is not matched exactly gets the same message: FORCE is
  // not FORCEINDEXREBUILD.
  Expect({
      {"EXPORT TABLE t TO 'f.txt'",
       "Expected file name but instead found 'f.txt' in EXPORT TABLE SQL statement", 1, 19},
      {"EXPORT TABLE t [f.txt]",
       "Expected TO but instead found [f.txt] in EXPORT TABLE SQL "
       "statement",
       1, 16},
      {"IMPORT TABLE t TO f", "Expected FROM but instead found TO in IMPORT TABLE SQL statement", 1,
       16},
      {"EXPORT TABLE t TO f WITH COLUMNS",
       "Expected HEADERS but instead found COLUMNS in EXPORT TABLE SQL statement", 1, 26},
      {"EXPORT TABLE t TO f COLUMNS (a, 'b')",
       "Expected column name but instead found 'b' in EXPORT TABLE SQL statement", 1, 33},
      {"EXPORT TABLE t TO f DATE yyyy",
       "Expected date format string but instead found yyyy in EXPORT TABLE SQL statement", 1, 26},
      {"EXPORT TABLE t TO f TIME 5",
       "Expected time format string but instead found 5 in EXPORT TABLE SQL statement", 1, 26},
      {"EXPORT TABLE t TO f DELIMITER ''",
       "Expected delimiter character but instead found '' in EXPORT TABLE SQL statement", 1, 31},
      // The verifier's own message for a constant that is not a string.
      {"EXPORT TABLE t TO f DELIMITER 5",
       "Expected NULL, Memo expression but instead found 5 in EXPORT TABLE SQL statement", 1, 31},
      {"EXPORT TABLE t TO f DECIMAL a",
       "Expected constant value but instead found a in EXPORT TABLE SQL statement", 1, 29},
      {"EXPORT TABLE t TO f DATE 'd' DELIMITER ','",
       "Expected end of statement but instead found DELIMITER in EXPORT TABLE SQL statement", 1,
       30},
      {"RENAME TABLE t u", "Expected TO but instead found u in RENAME TABLE SQL statement", 1, 16},
      {"RENAME TABLE t TO", "Missing table name in RENAME TABLE SQL statement", 1, 18},
      {"OPTIMIZE TABLE t ON", "Missing index name in OPTIMIZE TABLE SQL statement", 1, 20},
      {"REPAIR TABLE t FORCE",
       "Expected end of statement but instead found FORCE in REPAIR TABLE SQL statement", 1, 16},
      {"DROP TABLE IF t", "Expected EXISTS but instead found t in DROP TABLE SQL statement", 1, 15},
      {"EMPTY TABLE", "Missing table name in EMPTY TABLE SQL statement", 1, 12},
      {"VERIFY TABLE t, u",
       "Expected end of statement but instead found , in VERIFY TABLE SQL statement", 1, 15},
  });
}

TEST_F(ParseErrorTest, PositionsCountFromWhereTheTextStarts) {
  // On the first line columns count from the given column; later lines from 1.
  Expect({{"SELECT * FROM t TOP x", "Expected Integer but instead found x in SELECT SQL statement",
           3, 25},
          {"SELECT a\r\nFROM t, t",
           "Duplicate table or table correlation name t in SELECT SQL statement", 4, 6},
          {"SELECT a\nFROM t\n  WHERE a IN (SELECT b FROM u ORDER BY b UNION SELECT b FROM v)",
           "Expected ) but instead found UNION in SELECT SQL statement", 5, 42}},
         3, 5);
}

// A nested SELECT has a context of its own while it is read, and the outer one must be in force
// again afterwards. The missing words after COMMIT are therefore reported for DELETE, and the
// stray VALUES for INSERT.
TEST_F(ParseErrorTest, ErrorsAfterANestedQueryNameTheOuterStatement) {
  // In the first row the subquery closes in column 42 and COMMIT ends in column 49, so the missing
  // part is at 50. In the second the x is still the correlation name of u, and VALUES is the first
  // word that the inner SELECT leaves unread.
  Expect({
      {"DELETE FROM t WHERE a IN (SELECT b FROM u) COMMIT",
       "Missing INTERVAL and/or FLUSH in DELETE SQL statement", 1, 50},
      {"INSERT INTO t SELECT * FROM u x VALUES",
       "Expected end of statement but instead found VALUES in INSERT SQL statement", 1, 33},
  });
}

}  // namespace
}  // namespace vorlex::testing
