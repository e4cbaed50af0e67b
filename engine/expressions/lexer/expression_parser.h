// The tokenizer half of the expression parser: cuts filter and SQL text into
// tokens, counts lines and columns, offers the token tests the grammars use and
// raises the parse errors with their positions. Each cursor owns one for its
// filters; each SQL statement owns one as its lexer for the whole statement.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// Token classes; any other class is a single character whose code is the class.
inline constexpr std::uint8_t tcEndOfText = 0;
inline constexpr std::uint8_t tcIdentifier = 1;
inline constexpr std::uint8_t tcBracketName = 2;  // [name]
inline constexpr std::uint8_t tcString = 3;       // 'text'
inline constexpr std::uint8_t tcQuotedName = 4;   // "name"
inline constexpr std::uint8_t tcCharCode = 5;     // #65
inline constexpr std::uint8_t tcInteger = 6;
inline constexpr std::uint8_t tcDecimal = 7;

// The text of the invalid-expression parse error: "Invalid expression ",
// the offending text, " found ", " in " and the context name (two blanks
// stand before "in"). The lexer, the grammar and the import tokenizer all
// word it this way.
std::string InvalidExpressionMessage(const std::string& Found, const std::string& ContextName);

class TExpressionParser {
 public:
  // Owner: the SQL statement or cursor that created the parser.
  explicit TExpressionParser(void* Owner);
  virtual ~TExpressionParser() = default;
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  void* GetOwner() const { return FOwner; }

  // Error code of every parse error (10051 for filters, 11949 for SQL), set by the owner.
  std::uint16_t ErrorCode = 0;
  std::string ContextDatabaseName;
  std::string ContextTableName;
  // Closing words of each message ("filter expression", "SQL statement", ...).
  std::string ContextName;
  // The query being parsed (the cursor for filters), copied into every new node.
  void* OwnerQuery = nullptr;

  // Takes a private copy of the text; positions count from Line and Column.
  void SetExpression(const std::string& Text, std::int32_t Line, std::int32_t Column);
  void SetExpression(const char* Text, std::int32_t Line, std::int32_t Column);
  void FreeExpression();

  // Reads the next token and returns its class.
  std::uint8_t NextToken();
  std::uint8_t TokenClass() const { return FTokenClass; }

  std::string TokenLiteralString() const;
  std::string SaveTokenLiteralString() const;
  std::string TokenAsString() const;
  bool TokenIsSymbol() const;
  bool TokenIsString() const;
  bool CheckTokenSymbol(const std::string& Symbol) const;
  bool CheckTokenString(const std::string& Text) const;
  bool CheckToken(char Class) const;

  void ErrorIfNotToken(char Class);
  void ErrorIfNotSymbol(const std::string& Symbol);
  bool SkipToken(char Class);
  void ErrorIfNotSkipToken(char Class);

  void MarkStatement();
  void MarkExpression();
  void MarkSaveToken();
  std::string StatementAsString() const;
  std::string ExpressionAsString() const;
  const std::string& GetExpression() const { return FText; }

  std::int32_t GetCurLine() const { return FCurLine; }
  std::int32_t GetCurColumn() const;
  std::int32_t GetSaveTokenLine() const { return FSaveLine; }
  std::int32_t GetCurSaveTokenColumn() const;

  // A new node carrying the saved token's text and position and OwnerQuery.
  TExpToken* GetNewExpToken() const;

  [[noreturn]] void ExpectedTokenError(char Expected);
  [[noreturn]] void ExpectedExpressionError(const std::string& What, bool AtSaved);
  [[noreturn]] void InvalidExpressionError(bool AtSaved);

 protected:
  char CharAt(std::int32_t Position) const;
  bool IsLineEnd(std::int32_t Position) const;
  void SkipBlanksAndComments();
  // Steps over the line break at the scan position and starts a new line.
  void SkipLineBreak();
  void ScanQuoted(char Delimiter, std::uint8_t Class);
  void ScanNumber();
  [[noreturn]] void RaiseParseError(const std::string& Message, std::int32_t Line,
                                    std::int32_t Column);

  void* FOwner;
  std::string FText;  // always followed by its NUL
  std::int32_t FScanPos = 0;
  std::int32_t FTokenStart = 0;
  std::int32_t FTokenEnd = 0;
  std::int32_t FSaveTokenStart = 0;
  std::int32_t FPrevTokenEnd = 0;
  std::int32_t FStatementMark = 0;
  std::int32_t FExpressionMark = 0;
  std::uint8_t FTokenClass = tcEndOfText;
  std::int32_t FFirstLine = 1;
  std::int32_t FFirstColumn = 1;
  std::int32_t FCurLine = 1;
  std::int32_t FCurLineStart = 0;
  std::int32_t FSaveLine = 1;
  std::int32_t FSaveLineStart = 0;
  std::int32_t FColumnOffset = 1;
};

}  // namespace vorlex
