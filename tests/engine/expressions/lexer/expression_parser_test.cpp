/*
 * Feeds short texts to the expression lexer and checks the tokens it cuts, the lines and columns
 * it reports, the text it can give back between marks, and the errors it raises. A test calls
 * SetExpression with a starting line and column, steps with NextToken, and then asks the parser
 * about the current token. Lex and LexFilter run that loop up to tcEndOfText, while Catch turns a
 * thrown engine error into a plain struct whose fields can be compared. Each test or helper call
 * builds its own parser, so no state passes between tests.
 */
#include "engine/expressions/lexer/expression_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"

namespace vorlex {
namespace {

// A token in both of its forms. Literal is the source text with its delimiters, Value has them
// stripped and doubled quotes made single, so 'it''s' gives the value it's.
struct TLexed {
  int Class;
  std::string Literal;
  std::string Value;
  bool operator==(const TLexed&) const = default;
};

// Lets a failed comparison print readable tokens; it has to stay in the namespace of TLexed to be
// found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& Out, const TLexed& Token) {
  return Out << "{" << Token.Class << ", \"" << Token.Literal << "\", \"" << Token.Value << "\"}";
}

std::vector<TLexed> Lex(const std::string& Text) {
  TExpressionParser Parser(nullptr);
  Parser.SetExpression(Text, 1, 1);
  std::vector<TLexed> Tokens;
  // The end token stops the loop before it is stored, so an empty text gives an empty list.
  while (Parser.NextToken() != tcEndOfText) {
    Tokens.push_back({Parser.TokenClass(), Parser.TokenLiteralString(), Parser.TokenAsString()});
  }
  return Tokens;
}

TEST(Lexer, CutsTextIntoTokensOfEveryClass) {
  const struct {
    const char* Text;
    // Operators, punctuation and stray bytes use their unsigned character code as class, so \xFF
    // is 255 and not negative. Operators are cut one character at a time: <> and < > give the same
    // two tokens, and joining them is left to the caller. A sign belongs to a number only after an
    // exponent letter, so 1e-5 is one token but 1-5 is three.
    std::vector<TLexed> Tokens;
  } Cases[] = {
      {"a<>b", {{1, "a", "a"}, {'<', "<", "<"}, {'>', ">", ">"}, {1, "b", "b"}}},
      {"a < > b", {{1, "a", "a"}, {'<', "<", "<"}, {'>', ">", ">"}, {1, "b", "b"}}},
      {"Name_1!$@x _y \xC4rger",
       {{1, "Name_1!$@x", "Name_1!$@x"}, {1, "_y", "_y"}, {1, "\xC4rger", "\xC4rger"}}},
      {"'it''s'", {{3, "'it''s'", "it's"}}},
      {"''", {{3, "''", ""}}},
      {"'say \"hi\"\"'", {{3, "'say \"hi\"\"'", "say \"hi\"\""}}},
      {"[my col]", {{2, "[my col]", "my col"}}},
      {"[a''b]", {{2, "[a''b]", "a'b"}}},
      {"\"a\"\"b\"", {{4, "\"a\"\"b\"", "a\"b"}}},
      {"#65 # 7", {{5, "#65", "#65"}, {5, "#", "#"}, {6, "7", "7"}}},
      {"12abc", {{6, "12", "12"}, {1, "abc", "abc"}}},
      {".5", {{7, ".5", ".5"}}},
      {"1e-5 1E+2 2.5e3", {{7, "1e-5", "1e-5"}, {7, "1E+2", "1E+2"}, {7, "2.5e3", "2.5e3"}}},
      {"1-5", {{6, "1", "1"}, {'-', "-", "-"}, {6, "5", "5"}}},
      {"1.2.3 1E", {{7, "1.2.3", "1.2.3"}, {7, "1E", "1E"}}},
      {".5.3", {{7, ".5", ".5"}, {7, ".3", ".3"}}},
      {"t.c", {{1, "t", "t"}, {'.', ".", "."}, {1, "c", "c"}}},
      {"a||b", {{1, "a", "a"}, {'|', "|", "|"}, {'|', "|", "|"}, {1, "b", "b"}}},
      {"(*,?)",
       {{'(', "(", "("}, {'*', "*", "*"}, {',', ",", ","}, {'?', "?", "?"}, {')', ")", ")"}}},
      {"a/b", {{1, "a", "a"}, {'/', "/", "/"}, {1, "b", "b"}}},
      {"x -- note", {{1, "x", "x"}}},
      {"x --note\ny", {{1, "x", "x"}, {1, "y", "y"}}},
      {"x /* a\r\n b */ y", {{1, "x", "x"}, {1, "y", "y"}}},
      {"\t\x01 x\x1f", {{1, "x", "x"}}},
      {"\xFF", {{255, "\xFF", "\xFF"}}},
      {"", {}},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Lex(Case.Text), Case.Tokens) << "text: " << Case.Text;
  }
}

TEST(Lexer, CountsLinesAndColumnsFromTheGivenStart) {
  TExpressionParser Parser(nullptr);
  // Breaks: LF, CR LF (one break), CR; a comment spanning a break counts it too.
  Parser.SetExpression("ab cd\n  ef\r\ngh /* \n */ ij\rkl", 5, 10);
  // The starting column counts for the first line only: cd is at 10 + 3 = 13, while later lines
  // count from 1. After the break inside the comment, the rest of the comment and a blank fill
  // columns 1 to 4, which puts ij at 5.
  const struct {
    const char* Literal;
    int Line, Column;
  } Expected[] = {{"ab", 5, 10}, {"cd", 5, 13}, {"ef", 6, 3},
                  {"gh", 7, 1},  {"ij", 8, 5},  {"kl", 9, 1}};
  for (const auto& Token : Expected) {
    Parser.NextToken();
    EXPECT_EQ(Parser.TokenLiteralString(), Token.Literal);
    EXPECT_EQ(Parser.GetCurLine(), Token.Line) << Token.Literal;
    EXPECT_EQ(Parser.GetCurColumn(), Token.Column) << Token.Literal;
  }
  EXPECT_EQ(Parser.NextToken(), tcEndOfText);
}

TEST(Lexer, SavedTokensMarksAndNewNodes) {
  TExpressionParser Parser(nullptr);
  int Query = 0;
  Parser.OwnerQuery = &Query;
  Parser.SetExpression("x IS NOT NULL AND\n  y <= 3", 1, 4);
  Parser.NextToken();
  Parser.MarkStatement();
  Parser.MarkExpression();
  Parser.NextToken();  // IS
  // The mark is set on the current token, and the saved text runs from there through whichever
  // token is current when it is read.
  Parser.MarkSaveToken();
  Parser.NextToken();  // NOT
  Parser.NextToken();  // NULL
  EXPECT_EQ(Parser.SaveTokenLiteralString(), "IS NOT NULL");
  // With x at column 4 and one blank after it, IS starts at 6.
  EXPECT_EQ(Parser.GetCurSaveTokenColumn(), 6);
  // The new node takes its text and position from the saved range, not from the current token
  // NULL, and its owner from the parser. The test has to free it.
  TExpToken* Node = Parser.GetNewExpToken();
  EXPECT_EQ(Node->TokenText, "IS NOT NULL");
  EXPECT_EQ(Node->SourceLine, 1);
  EXPECT_EQ(Node->SourceColumn, 6);
  EXPECT_EQ(Node->OwnerQuery, &Query);
  FreeExpressionTokens(Node);

  Parser.NextToken();  // AND
  Parser.NextToken();  // y, on the second line
  Parser.MarkSaveToken();
  Parser.NextToken();  // <
  Parser.NextToken();  // =
  EXPECT_EQ(Parser.SaveTokenLiteralString(), "y <=");
  EXPECT_EQ(Parser.GetSaveTokenLine(), 2);
  EXPECT_EQ(Parser.GetCurSaveTokenColumn(), 3);
  Parser.NextToken();  // 3
  // Statement and expression text both stop before the current token, so the 3 and the blank
  // before it are left out. The expression text also drops the line break but keeps the two blanks
  // that follow it.
  EXPECT_EQ(Parser.StatementAsString(), "x IS NOT NULL AND\n  y <=");
  EXPECT_EQ(Parser.ExpressionAsString(), "x IS NOT NULL AND  y <=");
  EXPECT_EQ(Parser.GetExpression(), "x IS NOT NULL AND\n  y <= 3");
}

TEST(Lexer, TokenTests) {
  TExpressionParser Parser(nullptr);
  Parser.SetExpression("select [select] \"Select\" 'Select' ( x", 1, 1);
  Parser.NextToken();
  // Keywords match without regard to case.
  EXPECT_TRUE(Parser.CheckTokenSymbol("SELECT"));
  EXPECT_TRUE(Parser.TokenIsSymbol());
  Parser.NextToken();  // a bracketed name never matches a keyword
  EXPECT_TRUE(Parser.TokenIsSymbol());
  EXPECT_FALSE(Parser.CheckTokenSymbol("SELECT"));
  Parser.NextToken();
  EXPECT_TRUE(Parser.TokenIsSymbol());
  EXPECT_FALSE(Parser.CheckTokenSymbol("SELECT"));
  Parser.NextToken();
  EXPECT_TRUE(Parser.TokenIsString());
  EXPECT_FALSE(Parser.TokenIsSymbol());
  EXPECT_TRUE(Parser.CheckTokenString("select"));
  EXPECT_FALSE(Parser.CheckTokenSymbol("select"));
  Parser.NextToken();
  EXPECT_TRUE(Parser.CheckToken('('));
  // A failed skip leaves the current token in place, which is why the next call can still consume
  // the parenthesis and move on to x.
  EXPECT_FALSE(Parser.SkipToken(')'));
  EXPECT_TRUE(Parser.SkipToken('('));
  EXPECT_TRUE(Parser.CheckToken(tcIdentifier));
  // Checks the token without consuming it; the following call does consume x and arrives at the
  // end of the text.
  Parser.ErrorIfNotSymbol("X");
  Parser.ErrorIfNotSkipToken(tcIdentifier);
  EXPECT_TRUE(Parser.CheckToken(tcEndOfText));
}

// A copy of the error's fields that outlives the catch block. The defaults are what a test sees
// when nothing was raised.
struct TRaised {
  std::uint16_t Code = 0;
  std::string Message, Database, Table;
  int Line = 0, Column = 0;
};

template <class TAction>
TRaised Catch(TAction Action) {
  // Only engine errors are caught here; another exception type passes through and fails the test
  // by itself.
  try {
    Action();
  } catch (const EVORLEXEngineError& Error) {
    return {Error.ErrorCode,      Error.ErrorMessage, Error.ErrorDatabaseName,
            Error.ErrorTableName, Error.ErrorLine,    Error.ErrorColumn};
  }
  // Records the failure without stopping the test, so a value still has to be returned.
  ADD_FAILURE() << "no error raised";
  return {};
}

// Reads every token of a filter; the first error comes back.
TRaised LexFilter(const std::string& Text, int Line = 1, int Column = 1) {
  TExpressionParser Parser(nullptr);
  Parser.ErrorCode = VORLEX_INVALIDFILTER;
  Parser.ContextDatabaseName = "Sales";
  Parser.ContextTableName = "People";
  Parser.ContextName = "filter expression";
  Parser.SetExpression(Text, Line, Column);
  // The loop body is empty because scanning alone must raise the error.
  return Catch([&Parser] {
    while (Parser.NextToken() != tcEndOfText) {
    }
  });
}

TEST(LexerErrors, UnterminatedTokensAndComments) {
  // An unterminated token is reported at its opening delimiter, with its last character cut from
  // the message: 'abc shows as 'ab, and a lone quote leaves nothing between the two blanks. An
  // unclosed comment is reported where the text ends instead, so the nine characters of the second
  // to last case give column 10.
  const struct {
    const char* Text;
    const char* Message;
    int Line, Column;
  } Cases[] = {
      {"Name = 'abc", "Expected ' but instead found 'ab in filter expression", 1, 8},
      {"Name = 'abc\nx'", "Expected ' but instead found 'ab in filter expression", 1, 8},
      {"a =\n  \"col", "Expected \" but instead found \"co in filter expression", 2, 3},
      {"[my col\r]", "Expected ] but instead found [my co in filter expression", 1, 1},
      {"x = '", "Expected ' but instead found  in filter expression", 1,
       5},  // nothing before the end
      {"x /* open", "Missing / in filter expression", 1, 10},
      {"x /* open\n", "Missing / in filter expression", 2, 1},
  };
  for (const auto& Case : Cases) {
    const TRaised Raised = LexFilter(Case.Text);
    EXPECT_EQ(Raised.Code, VORLEX_INVALIDFILTER) << Case.Text;
    EXPECT_EQ(Raised.Message, Case.Message) << Case.Text;
    EXPECT_EQ(Raised.Line, Case.Line) << Case.Text;
    EXPECT_EQ(Raised.Column, Case.Column) << Case.Text;
    EXPECT_EQ(Raised.Database, "Sales");
    EXPECT_EQ(Raised.Table, "People");
  }
}

TEST(LexerErrors, ExpectedAndInvalidMessages) {
  TExpressionParser Parser(nullptr);
  Parser.ErrorCode = VORLEX_SQLPARSE;
  Parser.ContextName = "SQL statement";
  Parser.SetExpression("SELECT a\n  FROM", 3, 10);
  Parser.NextToken();
  TRaised Raised = Catch([&] { Parser.ErrorIfNotToken('('); });
  EXPECT_EQ(Raised.Code, VORLEX_SQLPARSE);
  EXPECT_EQ(Raised.Message, "Expected ( but instead found SELECT in SQL statement");
  EXPECT_EQ(Raised.Line, 3);
  EXPECT_EQ(Raised.Column, 10);

  Parser.NextToken();  // a
  Parser.MarkSaveToken();
  Parser.NextToken();  // FROM
  // Passing true reports the text from the saved mark through the current token, line break
  // included, at the position of the mark: SELECT starts at 10, so a is at 17. The calls after it
  // report FROM alone, at its own position.
  Raised = Catch([&] { Parser.ExpectedExpressionError("expression", true); });
  EXPECT_EQ(Raised.Message, "Expected expression but instead found a\n  FROM in SQL statement");
  EXPECT_EQ(Raised.Line, 3);
  EXPECT_EQ(Raised.Column, 17);
  Raised = Catch([&] { Parser.ErrorIfNotSymbol("WHERE"); });
  EXPECT_EQ(Raised.Message, "Expected WHERE but instead found FROM in SQL statement");
  EXPECT_EQ(Raised.Line, 4);
  EXPECT_EQ(Raised.Column, 3);
  Raised = Catch([&] { Parser.InvalidExpressionError(false); });
  EXPECT_EQ(Raised.Message, "Invalid expression FROM found  in SQL statement");

  Parser.NextToken();  // end of text
  // At the end of the text there is no token to quote, so the wording changes from Expected to
  // Missing. The position is just past FROM, which fills columns 3 to 6.
  Raised = Catch([&] { Parser.ErrorIfNotSkipToken(')'); });
  EXPECT_EQ(Raised.Message, "Missing ) in SQL statement");
  Raised = Catch([&] { Parser.ExpectedExpressionError("identifier", false); });
  EXPECT_EQ(Raised.Message, "Missing identifier in SQL statement");
  EXPECT_EQ(Raised.Line, 4);
  EXPECT_EQ(Raised.Column, 7);
}

TEST(LexerErrors, MessagesAreCutTo255Characters) {
  const std::string Long(400, 'z');
  const TRaised Raised = LexFilter("'" + Long);
  // The fixed words before the token take 29 characters, so 226 remain for its opening quote and
  // the first z characters.
  EXPECT_EQ(Raised.Message.size(), 255u);
  EXPECT_EQ(Raised.Message.substr(0, 30), "Expected ' but instead found '");
}

TEST(Lexer, SetExpressionStartsOverAndFreeExpressionEmpties) {
  TExpressionParser Parser(nullptr);
  Parser.SetExpression("a\nb", 1, 1);
  Parser.NextToken();
  Parser.NextToken();
  // Replacing the text in the middle of a scan discards the old position: c is reported at 7, 2,
  // although the first text had already reached its second line.
  Parser.SetExpression("c", 7, 2);
  EXPECT_EQ(Parser.NextToken(), tcIdentifier);
  EXPECT_EQ(Parser.GetCurLine(), 7);
  EXPECT_EQ(Parser.GetCurColumn(), 2);
  Parser.FreeExpression();
  EXPECT_EQ(Parser.GetExpression(), "");
  EXPECT_EQ(Parser.NextToken(), tcEndOfText);
  EXPECT_EQ(Parser.NextToken(), tcEndOfText);  // the position stays at the end
  // A null pointer is read as an empty text. The cast gives the argument a character pointer type.
  Parser.SetExpression(static_cast<const char*>(nullptr), 1, 1);
  EXPECT_EQ(Parser.NextToken(), tcEndOfText);
}

}  // namespace
}  // namespace vorlex
