// Taking statements out of scripts: texts, parameter names, and the lines
// and columns every statement begins at.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/params/sql_script.h"
#include "engine/components/params/vorlex_params.h"

namespace vorlex {
namespace {

// Runs ParseSQL over scripts and checks the text, marker names and starting place it reports for
// the statements. One TScriptPosition is handed from call to call: a call starts at its Position,
// fills in StatementLine and StatementColumn, and leaves Position at the next statement or past
// the end. The first test walks a table of scripts this way, with a fresh parameter list per
// statement. The second looks at how equal names share a value and where the position stops.
struct TExpectedStatement {
  std::string Text;
  std::vector<std::string> Names;
  std::int32_t Line;
  std::int32_t Column;
};

// Statements are listed in script order, since the loop parses once per entry and expects the
// script to be used up after the last one.
struct TScriptCase {
  const char* Title;
  std::string Script;
  std::vector<TExpectedStatement> Statements;
};

// Goes through the base collection's Items to reach each marker's own object. The Items of
// TVORLEXParams returns the same parameter for markers sharing a name, so it would not show how a
// later marker spelled it.
std::vector<std::string> NamesOf(const TVORLEXParams& Params) {
  std::vector<std::string> Names;
  for (int I = 0; I < Params.Count(); ++I)
    Names.push_back(static_cast<TVORLEXParam*>(Params.TCollection::Items(I))->Name());
  return Names;
}

// Expected texts have markers turned into ? and the semicolon dropped, while blanks and line
// breaks after the semicolon stay with the statement before it. In "DELETE FROM a; DELETE FROM b"
// the semicolon is column 14 and the blank 15, so the second statement begins at column 16. A CR
// LF pair counts as one line break.
TEST(ParseSQL, TakesEachStatementWithItsMarkersAndPlace) {
  const std::vector<TScriptCase> Cases = {
      {"one statement",
       "SELECT * FROM t WHERE a = :a",
       {{"SELECT * FROM t WHERE a = ?", {"a"}, 1, 1}}},
      {"same marker twice, then a second statement",
       "SELECT * FROM t WHERE b = :a OR c = :a;\nSELECT 1",
       {{"SELECT * FROM t WHERE b = ? OR c = ?\n", {"a", "a"}, 1, 1}, {"SELECT 1", {}, 2, 1}}},
      {"markers and ';' inside literals, brackets and comments",
       "SELECT ':x;', \":y;\", [:z;] FROM t -- :c;\n/* :d; */ WHERE e = :e",
       {{"SELECT ':x;', \":y;\", [:z;] FROM t -- :c;\n/* :d; */ WHERE e = ?", {"e"}, 1, 1}}},
      {"two statements on one line",
       "DELETE FROM a; DELETE FROM b WHERE k=:k",
       {{"DELETE FROM a ", {}, 1, 1}, {"DELETE FROM b WHERE k=?", {"k"}, 1, 16}}},
      {"doubled quotes inside a literal",
       "SELECT 'it''s; :no' FROM t;SELECT :n$1@!",
       {{"SELECT 'it''s; :no' FROM t", {}, 1, 1}, {"SELECT ?", {"n$1@!"}, 1, 28}}},
      {"quoted and bracketed names, a bare colon",
       "UPDATE t SET a = :\"my \"\"name\", b = :[x y], c = :",
       {{"UPDATE t SET a = ?, b = ?, c = ?", {"my \"name", "x y"}, 1, 1}}},
      {"block comment with line breaks, CR LF breaks",
       "INSERT INTO t VALUES (:p);\r\n/* one\r\ntwo */\r\nSELECT :q;",
       {{"INSERT INTO t VALUES (?)\r\n/* one\r\ntwo */\r\n", {"p"}, 1, 1},
        {"SELECT ?", {"q"}, 4, 1}}},
      {"unterminated literal runs to the end", "SELECT 'abc; :x", {{"SELECT 'abc; :x", {}, 1, 1}}},
  };
  for (const TScriptCase& Case : Cases) {
    SCOPED_TRACE(Case.Title);
    TScriptPosition Where;
    const auto Length = static_cast<std::int32_t>(Case.Script.size());
    for (const TExpectedStatement& Expected : Case.Statements) {
      // Position counts from 1, so a value up to Length means there is still text to parse;
      // otherwise the test stops here.
      ASSERT_LE(Where.Position, Length);
      TVORLEXParams Params;
      EXPECT_EQ(ParseSQL(Case.Script, Where, &Params), Expected.Text);
      EXPECT_EQ(NamesOf(Params), Expected.Names);
      EXPECT_EQ(Where.StatementLine, Expected.Line);
      EXPECT_EQ(Where.StatementColumn, Expected.Column);
    }
    EXPECT_GT(Where.Position, Length);
  }
}

TEST(ParseSQL, SharedNamesShareOneValueAndPositionStopsAtTheNextStatement) {
  const std::string Script = "SELECT * FROM t WHERE x = :a AND y = :A;SELECT 2";
  TScriptPosition Where;
  TVORLEXParams Params;
  ParseSQL(Script, Where, &Params);
  ASSERT_EQ(Params.Count(), 2);
  // Written through the second marker and read through the first; :a and :A are one name.
  Params.Items(1)->SetAsInteger(7);
  EXPECT_EQ(Params.Items(0)->AsInteger(), 7);
  EXPECT_EQ(Params.Items(0), Params.Items(1));
  // Position is 1-based and substr 0-based, hence the subtraction. The semicolon is character 40,
  // so both Position and Column are 41.
  EXPECT_EQ(Script.substr(static_cast<std::size_t>(Where.Position - 1)), "SELECT 2");
  EXPECT_EQ(Where.Column, 41);
}

}  // namespace
}  // namespace vorlex
