// Text from clients: nesting is bounded, and random keyword streams and bytes
// end in a parse error or a statement, never in a crash, a leak or a marker
// left behind by a failed parse. Run under the sanitizers.
#include <random>
#include <string>

#include "engine/sql/parser/sql_parser.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Stresses the parser with text that is too deep or random. One test probes the nesting limits
// from both sides with generated statements; the others build random text from word lists or bytes
// and hand it to a shared Check. Check accepts either a statement whose parameter count matches
// its list, or an error that leaves the query empty. The generators use fixed seeds, so a failing
// round can be run again.
std::string NestedInSelects(int Depth) {
  std::string Text = "SELECT a FROM t0";
  for (int Level = 1; Level <= Depth; ++Level) {
    Text += " WHERE a IN (SELECT a FROM t" + std::to_string(Level);
  }
  return Text + std::string(static_cast<std::size_t>(Depth), ')');
}

TEST_F(SqlTest, NestingIsBounded) {
  // The outer SELECT adds one level, so this text holds exactly MaxQueryNesting of them. Every
  // level has a single IN, hence one direct subquery.
  EXPECT_EQ(Parse(NestedInSelects(MaxQueryNesting - 1)).GetSubQueries().size(), 1u);
  // Far past the limit, the parser must report the SELECT it refuses to enter instead of recursing
  // until the stack runs out.
  const TReportedError Deep = ParseError(NestedInSelects(10000));
  EXPECT_EQ(Deep.Code, 11949);
  EXPECT_EQ(Deep.Message, "Invalid expression SELECT found  in SELECT SQL statement");

  // Each parenthesis closes before the next UNION, so these queries are 5000 siblings merged into
  // the first one, not 5000 levels.
  std::string Merged = "SELECT a FROM t";
  for (int Index = 0; Index < 5000; ++Index) Merged += " UNION (SELECT a FROM t)";
  EXPECT_EQ(Parse(Merged).GetMergeQueries().size(), 5000u);

  const std::string Open(MaxFromParentheses + 1, '(');
  EXPECT_EQ(ParseError("SELECT * FROM " + Open + "t").Code, 11949);
  const std::string Closed(MaxFromParentheses, ')');
  // Exactly the limit, with every parenthesis closed, must still parse.
  EXPECT_NO_THROW(Parse("SELECT * FROM " + std::string(MaxFromParentheses, '(') + "t" + Closed));
}

class RandomTextTest : public SqlTest {
 protected:
  // Prepares Text; a failure must be a parse error (any engine error once
  // preparation reads tables) that leaves no markers.
  void Check(const std::string& Text) {
    const TReportedError Error = ParseError(Text);
    // Code 0 means that the text was accepted. The number of markers must then equal the length of
    // the parameter list.
    if (Error.Code == 0) {
      EXPECT_EQ(Statement->GetParameterCount(),
                static_cast<std::int32_t>(Statement->GetParameters().size()));
      return;
    }
    if (!PreparationReadsTables) {
      // A failed ASSERT leaves Check only; the calling loop goes on with its next round.
      ASSERT_EQ(Error.Code, 11949) << Text;
    }
    ASSERT_TRUE(Statement->GetParameters().empty()) << Text;
    ASSERT_EQ(Statement->GetQuery()->GetKind(), skNone) << Text;
  }

  // Definition statements open their table while they are prepared.
  bool PreparationReadsTables = false;
};

TEST_F(RandomTextTest, KeywordStreams) {
  static const char* const kWords[] = {
      "SELECT", "INSERT", "UPDATE",    "DELETE", "FROM",     "WHERE",    "INTO",  "VALUES", "SET",
      "JOIN",   "LEFT",   "INNER",     "ON",     "GROUP",    "BY",       "ORDER", "HAVING", "UNION",
      "ALL",    "EXCEPT", "TOP",       "COMMIT", "FLUSH",    "AS",       "IN",    "NOT",    "AND",
      "(",      ")",      ",",         "?",      "*",        "=",        "t",     "u",      "a",
      "1",      "'x'",    "COUNT(*)",  "SUM(a)", "\\",       ";",        "@",     "START",  "WITH",
      "LOCALE", "CODE",   "EXCLUSIVE", "FULL",   "DISTINCT", "INTERVAL", "[t]",   "OUTER"};
  std::mt19937 Random(20261212);
  // Both bounds are inclusive, so the last index is the size less one.
  std::uniform_int_distribution<std::size_t> Pick(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> Length(1, 24);
  for (int Round = 0; Round < 3000; ++Round) {
    // Even rounds start with SELECT to get past dispatch; odd rounds also try a random leading
    // word.
    std::string Text = Round % 2 == 0 ? "SELECT " : "";
    const int Count = Length(Random);
    for (int Index = 0; Index < Count; ++Index) Text += std::string(kWords[Pick(Random)]) + " ";
    Check(Text);
  }
}

TEST_F(RandomTextTest, DefinitionKeywordStreams) {
  // Valid openings carry the random words into the clause grammars. "DROP INDEX t" has no trailing
  // blank, so a "." picked next directly follows the table name.
  static const char* const kStarts[] = {
      "CREATE TABLE t (",       "CREATE INDEX i ON t (", "CREATE UNIQUE NOCASE INDEX ",
      "ALTER TABLE t ",         "DROP INDEX t",          "EXPORT TABLE t TO f ",
      "IMPORT TABLE t FROM f ", "OPTIMIZE TABLE t ",     "RENAME TABLE t ",
      "REPAIR TABLE t ",        "CREATE TABLE ",         "DROP TABLE "};
  static const char* const kWords[] = {
      "ADD",       "REDEFINE", "DROP",       "COLUMN",      "IF",          "NOT",
      "EXISTS",    "NULL",     "NULLABLE",   "PRIMARY",     "KEY",         "UNIQUE",
      "NOCASE",    "DEFAULT",  "MIN",        "MAX",         "CHARCASE",    "UPPER",
      "COMPRESS",  "FULL",     "AT",         "TEXT",        "INDEX",       "STOP",
      "WORDS",     "SPACE",    "CHARS",      "INCLUDE",     "PAGE",        "SIZE",
      "BLOB",      "BLOCK",    "USER",       "MAJOR",       "VERSION",     "LAST",
      "AUTOINC",   "NOBACKUP", "CONSTRAINT", "DESCRIPTION", "INTEGER",     "VARCHAR(5)",
      "DECIMAL",   "(",        ")",          ",",           ".",           ";",
      "-",         "a",        "b",          "1",           "99999999999", "'x'",
      "''",        "#9",       "[f]",        "DELIMITER",   "WITH",        "HEADERS",
      "COLUMNS",   "DATE",     "TIME",       "TO",          "ON",          "FORCEINDEXREBUILD",
      "EXCLUSIVE", "?",        "VARCHAR(0)", "'a' + 'b'"};
  // Must be set before the first Check, which would otherwise insist on code 11949.
  PreparationReadsTables = true;
  // The columns a and b are also in the word list, so random clauses can name columns that exist.
  Prepare("CREATE TABLE t (a INTEGER, b VARCHAR(5))");
  std::string Plan;
  Statement->ExecuteStatement({}, {}, Plan);
  std::mt19937 Random(31);
  std::uniform_int_distribution<std::size_t> PickStart(0, std::size(kStarts) - 1);
  std::uniform_int_distribution<std::size_t> Pick(0, std::size(kWords) - 1);
  // Length 0 tries an opening on its own.
  std::uniform_int_distribution<int> Length(0, 20);
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Text = kStarts[PickStart(Random)];
    const int Count = Length(Random);
    for (int Index = 0; Index < Count; ++Index) Text += std::string(kWords[Pick(Random)]) + " ";
    Check(Text);
  }
}

TEST_F(RandomTextTest, Bytes) {
  std::mt19937 Random(77);
  // The range starts at 1, so no zero byte is produced. The distribution uses int because the
  // standard does not define it for character types.
  std::uniform_int_distribution<int> Byte(1, 255);
  std::uniform_int_distribution<int> Length(0, 60);
  for (int Round = 0; Round < 2000; ++Round) {
    std::string Text = "SELECT a FROM t WHERE ";
    const int Count = Length(Random);
    for (int Index = 0; Index < Count; ++Index) Text += static_cast<char>(Byte(Random));
    Check(Text);
    // The fixed prefix is 22 characters long, so this tries the random bytes alone. With a count
    // of 0 the offset equals the size, which substr allows, and the text is empty.
    Check(Text.substr(22));
  }
}

}  // namespace
}  // namespace vorlex::testing
