#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/import/import_parser.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"

namespace vorlex {
namespace {

// One scanned token: its class and its value (TokenAsString).
using TToken = std::pair<int, std::string>;

constexpr int kComma = ',';
constexpr int kTab = '\t';

class ImportParserTest : public ::testing::Test {
 protected:
  ImportParserTest() : Parser(nullptr) {
    Parser.ErrorCode = VORLEX_IMPORTERROR;
    Parser.ContextDatabaseName = "Db";
    Parser.ContextTableName = "orders";
    Parser.ContextName = "import data";
  }

  // Every token up to the end of the text, the end included.
  std::vector<TToken> Scan(std::string Text, char Delimiter = ',') {
    FText = std::move(Text);
    Parser.Delimiter = Delimiter;
    Parser.SetExpression(FText.data());
    std::vector<TToken> Tokens;
    for (int Guard = 0; Guard < 100; ++Guard) {
      const int Class = Parser.NextToken();
      Tokens.emplace_back(Class, Parser.TokenAsString());
      if (Class == ImportTokenEnd) break;
    }
    return Tokens;
  }

  // The error raised while scanning the text to its end.
  EVORLEXEngineError ScanError(std::string Text) {
    try {
      Scan(std::move(Text));
    } catch (const EVORLEXEngineError& E) {
      return E;
    }
    ADD_FAILURE() << "no error";
    return EVORLEXEngineError(0);
  }

  TScopedDataEngine Engine;
  TImportParser Parser;

 private:
  std::string FText;
};

TEST_F(ImportParserTest, DelimitedLines) {
  struct TCase {
    const char* Text;
    char Delimiter;
    std::vector<TToken> Expected;
  };
  const std::vector<TCase> Cases = {
      // Leading blanks are skipped, blanks after a value belong to it.
      {"  'O''Brien',12 ,x",
       ',',
       {{3, "O'Brien"}, {kComma, ","}, {1, "12 "}, {kComma, ","}, {1, "x"}, {0, ""}}},
      {"\"say \"\"hi\"\"\",'it''s'", ',', {{4, "say \"hi\""}, {kComma, ","}, {3, "it's"}, {0, ""}}},
      // A quote of the other kind needs no doubling.
      {"'a\"b',\"c'd\"", ',', {{3, "a\"b"}, {kComma, ","}, {4, "c'd"}, {0, ""}}},
      // Delimiters and blanks inside quotes are part of the value.
      {"'a, b',\" ,\"", ',', {{3, "a, b"}, {kComma, ","}, {4, " ,"}, {0, ""}}},
      // Empty fields are adjacent delimiters; empty quoted values are values.
      {",,''", ',', {{kComma, ","}, {kComma, ","}, {3, ""}, {0, ""}}},
      {"\"\",", ',', {{4, ""}, {kComma, ","}, {0, ""}}},
      // CR LF is two tokens; a line break ends an unquoted value.
      {"a\r\nb\n", ',', {{1, "a"}, {13, "\r"}, {10, "\n"}, {1, "b"}, {10, "\n"}, {0, ""}}},
      {"1;2,3", ';', {{1, "1"}, {';', ";"}, {1, "2,3"}, {0, ""}}},
      {"a b\tc", '\t', {{1, "a b"}, {kTab, "\t"}, {1, "c"}, {0, ""}}},
      // Unquoted text with doubled quotes has them made single.
      {"x''y\"\"z", ',', {{1, "x'y\"z"}, {0, ""}}},
      {"   ", ',', {{0, ""}}},
      {"", ',', {{0, ""}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(Scan(Case.Text, Case.Delimiter), Case.Expected);
  }
}

TEST_F(ImportParserTest, EndOfTextRepeatsAndLiteralKeepsQuotes) {
  std::string Text = "'a''b'";
  Parser.SetExpression(Text.data());
  EXPECT_EQ(Parser.NextToken(), 3);
  EXPECT_EQ(Parser.TokenLiteralString(), "'a''b'");
  EXPECT_EQ(Parser.TokenAsString(), "a'b");
  for (int K = 0; K < 3; ++K) EXPECT_EQ(Parser.NextToken(), 0);
}

TEST_F(ImportParserTest, LinesAndColumns) {
  std::string Text = "ab,  cd\r\n  ef";
  Parser.SetExpression(Text.data());
  EXPECT_EQ(Parser.NextToken(), 1);
  EXPECT_EQ(Parser.GetCurColumn(), 1);
  EXPECT_EQ(Parser.NextToken(), kComma);
  EXPECT_EQ(Parser.GetCurColumn(), 3);
  EXPECT_EQ(Parser.NextToken(), 1);
  EXPECT_EQ(Parser.GetCurColumn(), 6);
  EXPECT_EQ(Parser.NextToken(), 13);
  EXPECT_EQ(Parser.NextToken(), 10);
  Parser.IncLine();
  EXPECT_EQ(Parser.CurLine(), 2);
  EXPECT_EQ(Parser.NextToken(), 1);
  EXPECT_EQ(Parser.TokenAsString(), "ef");
  EXPECT_EQ(Parser.GetCurColumn(), 3);
}

TEST_F(ImportParserTest, TokenChecks) {
  std::string Text = "Null,'Yes',\"no\",yes";
  Parser.SetExpression(Text.data());
  Parser.NextToken();
  EXPECT_TRUE(Parser.CheckTokenSymbol("NULL"));
  EXPECT_FALSE(Parser.CheckTokenString("NULL"));
  EXPECT_FALSE(Parser.CheckToken(','));
  Parser.NextToken();
  EXPECT_TRUE(Parser.CheckToken(','));
  Parser.NextToken();
  EXPECT_TRUE(Parser.CheckTokenString("yes"));
  EXPECT_FALSE(Parser.CheckTokenSymbol("yes"));
  Parser.NextToken();
  Parser.NextToken();
  EXPECT_TRUE(Parser.CheckTokenString("NO"));
  Parser.NextToken();
  Parser.NextToken();
  EXPECT_TRUE(Parser.CheckTokenSymbol("YES"));
  EXPECT_FALSE(Parser.CheckTokenSymbol("YE"));
}

TEST_F(ImportParserTest, UnterminatedQuotesRaise) {
  struct TCase {
    const char* Text;
    const char* Message;
    int Line;
    int Column;
  };
  // The token is cut one character before the break that ended it.
  const std::vector<TCase> Cases = {
      {"'abc\nx", "Expected ' but instead found 'ab in import data", 1, 1},
      {"1,  \"xyz\r\n", "Expected \" but instead found \"xy in import data", 1, 5},
      {"1,'it''s", "Expected ' but instead found 'it'' in import data", 1, 3},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const EVORLEXEngineError E = ScanError(Case.Text);
    EXPECT_EQ(E.ErrorCode, VORLEX_IMPORTERROR);
    EXPECT_EQ(E.ErrorMessage, Case.Message);
    EXPECT_EQ(E.ErrorDatabaseName, "Db");
    EXPECT_EQ(E.ErrorTableName, "orders");
    EXPECT_EQ(E.ErrorLine, Case.Line);
    EXPECT_EQ(E.ErrorColumn, Case.Column);
  }
}

TEST_F(ImportParserTest, ErrorMessages) {
  auto Raised = [&](auto&& Raise) -> EVORLEXEngineError {
    try {
      Raise();
    } catch (const EVORLEXEngineError& E) {
      return E;
    }
    ADD_FAILURE() << "no error";
    return EVORLEXEngineError(0);
  };
  std::string Text = "ab;c\n";
  Parser.SetExpression(Text.data());
  Parser.NextToken();
  EXPECT_EQ(Raised([&] { Parser.ExpectedTokenError(','); }).ErrorMessage,
            "Expected , but instead found ab;c in import data");
  EXPECT_EQ(Raised([&] { Parser.ExpectedExpressionError("a date"); }).ErrorMessage,
            "Expected a date but instead found ab;c in import data");
  EXPECT_EQ(Raised([&] { Parser.InvalidExpressionError(); }).ErrorMessage,
            "Invalid expression ab;c found  in import data");
  EXPECT_EQ(Raised([&] { Parser.InvalidError("Bad date"); }).ErrorMessage,
            "Bad date in import data");

  // At a line break the expected token is missing; the expected expression
  // is missing only at the end of the text.
  Parser.NextToken();
  EXPECT_EQ(Raised([&] { Parser.ExpectedTokenError(','); }).ErrorMessage,
            "Missing , in import data");
  EXPECT_EQ(Raised([&] { Parser.ExpectedExpressionError("a value"); }).ErrorMessage,
            "Expected a value but instead found \n in import data");
  Parser.NextToken();
  EXPECT_EQ(Raised([&] { Parser.ExpectedExpressionError("a value"); }).ErrorMessage,
            "Missing a value in import data");

  // Messages are cut to 255 characters.
  const EVORLEXEngineError Long = Raised([&] { Parser.InvalidError(std::string(300, 'm')); });
  EXPECT_EQ(Long.ErrorMessage, std::string(255, 'm'));
}

}  // namespace
}  // namespace vorlex
