// The tokenizer of delimited import text. The cursor's text import hands it
// one caller-owned buffer and reads values, delimiters and line breaks from
// it; the parser knows nothing of fields or types. It also raises the
// import's parse errors with the line and column of the offending token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

// Token classes other than the delimiter's own code (which is a class too).
inline constexpr int ImportTokenEnd = 0;           // the NUL ending the text
inline constexpr int ImportTokenValue = 1;         // an unquoted run of characters
inline constexpr int ImportTokenSingleQuoted = 3;  // a value in single quotes
inline constexpr int ImportTokenDoubleQuoted = 4;  // a value in double quotes
inline constexpr int ImportTokenLineFeed = 10;
inline constexpr int ImportTokenCarriageReturn = 13;

class TImportParser {
 public:
  // Owner is the importing cursor; the parser only keeps it for its owner.
  explicit TImportParser(void* Owner);
  virtual ~TImportParser();
  TImportParser(const TImportParser&) = delete;
  TImportParser& operator=(const TImportParser&) = delete;

  // Set by the owner: the delimiter, the error code raised, the contexts of
  // the errors and the context name written after " in " ("import data").
  void* Owner = nullptr;
  char Delimiter = ',';
  std::uint16_t ErrorCode = 0;
  std::string ContextDatabaseName;
  std::string ContextTableName;
  std::string ContextName;

  // Starts at the beginning of a NUL-terminated buffer the caller keeps
  // alive, on line 1, with class 0.
  void SetExpression(char* Buffer);
  // Skips blanks (spaces only) and scans one token; answers its class. Raises
  // the expected-token error for a quoted value that a line break or the end
  // of the text cuts short.
  int NextToken();
  // After the importer has consumed a line break: the next line starts at
  // the scan position.
  void IncLine();

  int TokenClass() const { return FTokenClass; }
  // Characters of the buffer scanned so far (a NUL token is not passed).
  std::size_t ScanOffset() const {
    return FBuffer != nullptr ? static_cast<std::size_t>(FPos - FBuffer) : 0;
  }
  int CurLine() const { return FLine; }
  // Column of the current token on its line, from 1.
  int GetCurColumn() const;

  // The token as written (quotes included).
  std::string TokenLiteralString() const;
  // A quoted value without its quotes and with its doubled quote made
  // single; any other token with every doubled quote of either kind made
  // single.
  std::string TokenAsString() const;

  bool CheckToken(char C) const;
  // A value token equal to the text ignoring case.
  bool CheckTokenSymbol(std::string_view Text) const;
  // A quoted value equal to the text ignoring case.
  bool CheckTokenString(std::string_view Text) const;

  // "Missing c in <context>" at a line break or the end of the text,
  // otherwise "Expected c but instead found <token> in <context>".
  [[noreturn]] void ExpectedTokenError(char C) const;
  // The same for a description of what was expected.
  [[noreturn]] void ExpectedExpressionError(std::string_view Text) const;
  // "Invalid expression <token> found  in <context>", worded as the
  // expression lexer words it.
  [[noreturn]] void InvalidExpressionError() const;
  // Message + " in " + context.
  [[noreturn]] void InvalidError(std::string_view Message) const;

 private:
  // Scans a quoted value from its opening quote.
  void ScanQuoted(char Quote, int Class);
  [[noreturn]] void RaiseImportError(const std::string& Message) const;
  bool AtLineEndOrEnd() const;

  const char* FBuffer = nullptr;
  const char* FPos = nullptr;
  const char* FTokenStart = nullptr;
  const char* FTokenEnd = nullptr;
  int FTokenClass = ImportTokenEnd;
  int FLine = 1;
  const char* FLineStart = nullptr;
};

}  // namespace vorlex
