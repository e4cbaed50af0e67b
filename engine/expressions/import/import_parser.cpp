// Tokenizer of delimited import text.
#include "engine/expressions/import/import_parser.h"

#include "engine/expressions/lexer/expression_parser.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/locale_calls.h"
#include "engine/foundation/strings/text_utils.h"

namespace vorlex {

namespace {

// Ends an unquoted value, and is a token of its own.
bool IsBreak(char C, char Delimiter) {
  return C == '\0' || C == '\n' || C == '\r' || C == Delimiter;
}

}  // namespace

// The buffer pointers start out null, so a NextToken before SetExpression reads nothing and
// answers ImportTokenEnd.
TImportParser::TImportParser(void* AOwner) : Owner(AOwner) {}

// The buffer is the caller's: nothing to free.
TImportParser::~TImportParser() = default;

// Rewinds the scanning state but reads no token, so NextToken must follow before the class or the
// text means anything. The delimiter, error code and contexts stay as the owner set them.
void TImportParser::SetExpression(char* Buffer) {
  FBuffer = Buffer;
  FPos = Buffer;
  FTokenStart = Buffer;
  FTokenEnd = Buffer;
  FTokenClass = ImportTokenEnd;
  FLine = 1;
  FLineStart = Buffer;
}

int TImportParser::NextToken() {
  if (FPos == nullptr) return FTokenClass;  // no text set: nothing to read
  while (*FPos == ' ') ++FPos;
  FTokenStart = FPos;
  const char C = *FPos;
  if (C == '\'') {
    ScanQuoted('\'', ImportTokenSingleQuoted);
  } else if (C == '"') {
    ScanQuoted('"', ImportTokenDoubleQuoted);
  } else if (IsBreak(C, Delimiter)) {
    // The cast keeps a delimiter above 127 from turning into a negative class; CheckToken casts
    // the same way, so the two agree. A CR LF pair arrives as two tokens, 13 and then 10.
    FTokenClass = static_cast<unsigned char>(C);
    if (C != '\0') ++FPos;  // the end of the text is read again and again
    FTokenEnd = FPos;
  } else {
    while (!IsBreak(*FPos, Delimiter)) ++FPos;
    // Spaces and quotes inside the run belong to the value: with a comma as delimiter, "New York
    // ,5" gives "New York " with its trailing space.
    FTokenClass = ImportTokenValue;
    FTokenEnd = FPos;
  }
  return FTokenClass;
}

// The class is set before the scan, so ExpectedTokenError words a value that is cut short as
// expected-but-found. For 'abc before a line feed FTokenEnd lies after the b, and the message
// says: Expected ' but instead found 'ab.
void TImportParser::ScanQuoted(char Quote, int Class) {
  FTokenClass = Class;
  const char* P = FPos + 1;
  for (;;) {
    const char C = *P;
    if (C == '\0' || C == '\n' || C == '\r') {
      // Cut short: the token ends one character before the break.
      FPos = P;
      FTokenEnd = P - 1;
      ExpectedTokenError(Quote);
    }
    if (C == Quote) {
      // Looking one character ahead stays inside the buffer, because P stands on a quote and the
      // closing NUL can only come later.
      if (P[1] != Quote) break;
      ++P;  // a doubled quote stands for one and continues the value
    }
    ++P;
  }
  FPos = P + 1;
  FTokenEnd = FPos;
}

// NextToken counts no lines itself, so error positions rely on one call per line break, made after
// its last character is read. For CR LF that means after the LF; a call for each of the two would
// count two lines.
void TImportParser::IncLine() {
  ++FLine;
  FLineStart = FPos;
}

int TImportParser::GetCurColumn() const {
  return static_cast<int>(FTokenStart - FLineStart) + 1;
}

std::string TImportParser::TokenLiteralString() const {
  if (FTokenStart == nullptr || FTokenEnd <= FTokenStart) return std::string();
  return std::string(FTokenStart, FTokenEnd);
}

// The outer quotes go first, then the doubled ones: 'it''s' becomes it''s and then it's. The other
// order could merge an outer quote with an inner one.
std::string TImportParser::TokenAsString() const {
  const std::string Literal = TokenLiteralString();
  if (FTokenClass == ImportTokenSingleQuoted || FTokenClass == ImportTokenDoubleQuoted) {
    const char Quote = FTokenClass == ImportTokenSingleQuoted ? '\'' : '"';
    std::string_view Inner(Literal);
    if (!Inner.empty()) Inner.remove_prefix(1);
    if (!Inner.empty() && Inner.back() == Quote) Inner.remove_suffix(1);
    return ConvertQuotes(Quote, std::string(Inner));
  }
  // Any other character than the two quotes makes both kinds single.
  return ConvertQuotes('\0', Literal);
}

bool TImportParser::CheckToken(char C) const {
  return FTokenClass == static_cast<unsigned char>(C);
}

// A quoted 'NULL' does not match the bare word NULL here, which lets the importer tell a keyword
// from text.
bool TImportParser::CheckTokenSymbol(std::string_view Text) const {
  return FTokenClass == ImportTokenValue &&
         SameTextIgnoringCase(0, TokenAsString(), std::string(Text));
}

bool TImportParser::CheckTokenString(std::string_view Text) const {
  return (FTokenClass == ImportTokenSingleQuoted || FTokenClass == ImportTokenDoubleQuoted) &&
         SameTextIgnoringCase(0, TokenAsString(), std::string(Text));
}

bool TImportParser::AtLineEndOrEnd() const {
  return FTokenClass == ImportTokenEnd || FTokenClass == ImportTokenLineFeed ||
         FTokenClass == ImportTokenCarriageReturn;
}

void TImportParser::ExpectedTokenError(char C) const {
  if (AtLineEndOrEnd()) RaiseImportError(std::string("Missing ") + C + " in " + ContextName);
  RaiseImportError(std::string("Expected ") + C + " but instead found " + TokenLiteralString() +
                   " in " + ContextName);
}

// Unlike in ExpectedTokenError, only the end of the text is worded as missing; a line break counts
// as the found token.
void TImportParser::ExpectedExpressionError(std::string_view Text) const {
  if (FTokenClass == ImportTokenEnd)
    RaiseImportError("Missing " + std::string(Text) + " in " + ContextName);
  RaiseImportError("Expected " + std::string(Text) + " but instead found " + TokenLiteralString() +
                   " in " + ContextName);
}

void TImportParser::InvalidExpressionError() const {
  RaiseImportError(InvalidExpressionMessage(TokenLiteralString(), ContextName));
}

void TImportParser::InvalidError(std::string_view Message) const {
  RaiseImportError(std::string(Message) + " in " + ContextName);
}

// The public error helpers all end here. It does not return, so they need no else after a raise.
void TImportParser::RaiseImportError(const std::string& Message) const {
  RaiseEngineError(ErrorCode, {.DatabaseName = ContextDatabaseName,
                               .TableName = ContextTableName,
                               .Message = ShortString(Message),
                               .Line = FLine,
                               .Column = GetCurColumn()});
}

}  // namespace vorlex
