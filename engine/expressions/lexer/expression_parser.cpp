// Tokenizer of filter and SQL text.
#include "engine/expressions/lexer/expression_parser.h"

#include "engine/expressions/tree/identifier_compare.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/strings/text_utils.h"

namespace vorlex {

std::string InvalidExpressionMessage(const std::string& Found, const std::string& ContextName) {
  return "Invalid expression " + Found + " found " + " in " + ContextName;
}

TExpressionParser::TExpressionParser(void* Owner) : FOwner(Owner) {}

// Resets every position and mark but reads no token; the class is tcEndOfText until NextToken is
// called. Column applies to the first line only: with Column 10 a token at offset 4 is reported at
// column 14, while lines after a break count from 1.
void TExpressionParser::SetExpression(const std::string& Text, std::int32_t Line,
                                      std::int32_t Column) {
  // The scanner stops at the first NUL, as it would in a NUL-terminated copy.
  FText = Text.substr(0, Text.find('\0'));
  FScanPos = FTokenStart = FTokenEnd = FSaveTokenStart = FPrevTokenEnd = 0;
  FStatementMark = FExpressionMark = 0;
  FTokenClass = tcEndOfText;
  FFirstLine = FCurLine = FSaveLine = Line;
  FCurLineStart = FSaveLineStart = 0;
  FFirstColumn = FColumnOffset = Column;
}

void TExpressionParser::SetExpression(const char* Text, std::int32_t Line, std::int32_t Column) {
  SetExpression(std::string(Text != nullptr ? Text : ""), Line, Column);
}

// Leaves an empty text rather than no text, so a later NextToken simply answers tcEndOfText.
void TExpressionParser::FreeExpression() {
  SetExpression(std::string(), 1, 1);
}

// Reading past the end gives NUL, which lets the scanning loops look one character ahead without a
// length test. The text itself holds no NUL, so this value means the end and nothing else.
char TExpressionParser::CharAt(std::int32_t Position) const {
  return Position < static_cast<std::int32_t>(FText.size()) ? FText[Position] : '\0';
}

bool TExpressionParser::IsLineEnd(std::int32_t Position) const {
  const char C = CharAt(Position);
  return C == '\r' || C == '\n';
}

// Must be called with the scan position on a break. CR LF counts as one line, as does a CR or an
// LF alone, and the starting column of the first line no longer applies afterwards.
void TExpressionParser::SkipLineBreak() {
  if (CharAt(FScanPos) == '\r' && CharAt(FScanPos + 1) == '\n') ++FScanPos;
  ++FScanPos;
  ++FCurLine;
  FCurLineStart = FScanPos;
  FColumnOffset = 1;
}

// Repeats until the scan position is on neither a blank nor a comment, since these may follow each
// other in any order. A -- comment leaves its line break for the next round, so the line is still
// counted. Two minus signs always open a comment here: 5--3 reads as 5 and the end of the text.
void TExpressionParser::SkipBlanksAndComments() {
  for (;;) {
    const char C = CharAt(FScanPos);
    const unsigned char Code = static_cast<unsigned char>(C);
    if (Code >= 1 && Code <= 32) {
      if (C == '\r' || C == '\n') {
        SkipLineBreak();
      } else {
        ++FScanPos;
      }
    } else if (C == '-' && CharAt(FScanPos + 1) == '-') {
      while (CharAt(FScanPos) != '\0' && !IsLineEnd(FScanPos)) ++FScanPos;
    } else if (C == '/' && CharAt(FScanPos + 1) == '*') {
      FScanPos += 2;
      for (;;) {
        const char D = CharAt(FScanPos);
        if (D == '\0') {
          // An empty token at the end of the text makes ExpectedTokenError word this as a missing
          // slash and report the place where the text ran out.
          FTokenStart = FTokenEnd = FScanPos;
          FTokenClass = tcEndOfText;
          ExpectedTokenError('/');
        }
        if (D == '*' && CharAt(FScanPos + 1) == '/') {
          FScanPos += 2;
          break;
        }
        // Breaks inside the comment are counted too, otherwise the positions of later tokens would
        // be too low.
        if (D == '\r' || D == '\n') {
          SkipLineBreak();
        } else {
          ++FScanPos;
        }
      }
    } else {
      return;
    }
  }
}

// Starts on the opening delimiter, where NextToken has already put FTokenStart. For an
// unterminated 'abc the token is cut to 'ab and the message says that a quote was expected but 'ab
// found.
void TExpressionParser::ScanQuoted(char Delimiter, std::uint8_t Class) {
  FTokenClass = Class;
  const char Closing = Delimiter == '[' ? ']' : Delimiter;
  ++FScanPos;
  for (;;) {
    const char C = CharAt(FScanPos);
    if (C == '\0' || C == '\r' || C == '\n') {
      // The unterminated token is taken to end one character before the break.
      FTokenEnd = FScanPos - 1 > FTokenStart ? FScanPos - 1 : FTokenStart;
      ExpectedTokenError(Closing);
    }
    ++FScanPos;
    if (C == Closing) {
      // The scan position is already past the closing character, so this tests the one after it.
      // Brackets have no doubled form: [a]] is the name [a] followed by a token of its own for the
      // second bracket.
      if (Delimiter != '[' && CharAt(FScanPos) == Closing) {
        ++FScanPos;  // a doubled delimiter stands for one
        continue;
      }
      break;
    }
  }
  FTokenEnd = FScanPos;
}

void TExpressionParser::ScanNumber() {
  // Either a run of digits (possibly turning decimal) or "." and a digit.
  bool AfterExponent = false;
  const bool LeadingPoint = CharAt(FScanPos) == '.';
  FTokenClass = LeadingPoint ? tcDecimal : tcInteger;
  if (LeadingPoint) ++FScanPos;
  for (;;) {
    const char C = CharAt(FScanPos);
    if (IsNumeric(C)) {
      AfterExponent = false;
    } else if (C == 'E' || C == 'e') {
      FTokenClass = tcDecimal;
      AfterExponent = true;
      ++FScanPos;
      // Skips the reset below, so that a sign is accepted directly after the E and nowhere else:
      // 1e-5 is one number, but 1-5 stops at the minus.
      continue;
    } else if ((C == '+' || C == '-') && AfterExponent) {
      FTokenClass = tcDecimal;
    } else if (C == '.' && !LeadingPoint) {
      FTokenClass = tcDecimal;
    } else {
      break;
    }
    AfterExponent = false;
    ++FScanPos;
  }
  FTokenEnd = FScanPos;
}

// The first character after the blanks decides the class. The previous token's end is noted before
// blanks are skipped, which is why StatementAsString and ExpressionAsString return text without
// the blanks before the current token.
std::uint8_t TExpressionParser::NextToken() {
  FPrevTokenEnd = FScanPos;
  SkipBlanksAndComments();
  FTokenStart = FScanPos;
  const char C = CharAt(FScanPos);
  if (IsAlpha(C)) {
    FTokenClass = tcIdentifier;
    ++FScanPos;
    while (IsAlphaNumeric(CharAt(FScanPos)) || IsNonLeading(CharAt(FScanPos))) ++FScanPos;
    FTokenEnd = FScanPos;
  } else if (C == '#') {
    FTokenClass = tcCharCode;
    ++FScanPos;
    while (IsNumeric(CharAt(FScanPos))) ++FScanPos;
    FTokenEnd = FScanPos;
  } else if (C == '\'') {
    ScanQuoted('\'', tcString);
  } else if (C == '"') {
    ScanQuoted('"', tcQuotedName);
  } else if (C == '[') {
    ScanQuoted('[', tcBracketName);
  } else if (IsNumeric(C) || (C == '.' && IsNumeric(CharAt(FScanPos + 1)))) {
    ScanNumber();
  } else if (C == '\0') {
    FTokenClass = tcEndOfText;
    FTokenEnd = FScanPos;
  } else {
    // Single characters are not combined, so <= comes as two tokens. Their codes cannot collide
    // with the named classes 1 to 7, because codes 1 to 32 were skipped as blanks.
    FTokenClass = static_cast<std::uint8_t>(C);
    ++FScanPos;
    FTokenEnd = FScanPos;
  }
  return FTokenClass;
}

std::string TExpressionParser::TokenLiteralString() const {
  return FText.substr(FTokenStart, FTokenEnd - FTokenStart);
}

// Runs from the saved token to the end of the current one, not just over the saved token: saved at
// a in "a + b" with b current, it gives the whole of "a + b".
std::string TExpressionParser::SaveTokenLiteralString() const {
  if (FTokenEnd <= FSaveTokenStart) return std::string();
  return FText.substr(FSaveTokenStart, FTokenEnd - FSaveTokenStart);
}

// 'it''s' is 7 characters long; the 5 between the delimiters become it's. In a string only the
// single quote is undoubled, so a doubled double quote inside it stays as written.
std::string TExpressionParser::TokenAsString() const {
  if (FTokenClass == tcBracketName || FTokenClass == tcString || FTokenClass == tcQuotedName) {
    const std::int32_t Length = FTokenEnd - FTokenStart - 2;
    const std::string Inner = Length > 0 ? FText.substr(FTokenStart + 1, Length) : std::string();
    return ConvertQuotes(FTokenClass == tcString ? '\'' : '\0', Inner);
  }
  return ConvertQuotes('\0', TokenLiteralString());
}

bool TExpressionParser::TokenIsSymbol() const {
  return FTokenClass == tcIdentifier || FTokenClass == tcBracketName || FTokenClass == tcQuotedName;
}

bool TExpressionParser::TokenIsString() const {
  return FTokenClass == tcString;
}

// Only a bare word can be a keyword: [Select] and "Select" have other classes and remain names.
bool TExpressionParser::CheckTokenSymbol(const std::string& Symbol) const {
  return FTokenClass == tcIdentifier && SameIdentifier(TokenAsString(), Symbol);
}

bool TExpressionParser::CheckTokenString(const std::string& Text) const {
  return FTokenClass == tcString && SameIdentifier(TokenAsString(), Text);
}

bool TExpressionParser::CheckToken(char Class) const {
  return FTokenClass == static_cast<std::uint8_t>(Class);
}

void TExpressionParser::ErrorIfNotToken(char Class) {
  if (!CheckToken(Class)) ExpectedTokenError(Class);
}

void TExpressionParser::ErrorIfNotSymbol(const std::string& Symbol) {
  if (!CheckTokenSymbol(Symbol)) ExpectedExpressionError(Symbol, false);
}

// On a match the next token is already read when this returns, so a test of the current token
// afterwards looks at the following one.
bool TExpressionParser::SkipToken(char Class) {
  if (!CheckToken(Class)) return false;
  NextToken();
  return true;
}

void TExpressionParser::ErrorIfNotSkipToken(char Class) {
  ErrorIfNotToken(Class);
  NextToken();
}

void TExpressionParser::MarkStatement() {
  FStatementMark = FTokenStart;
}

void TExpressionParser::MarkExpression() {
  FExpressionMark = FTokenStart;
}

// Line and line start are saved with the position because scanning on overwrites them. Call it
// while the first token of the construct is current; GetNewExpToken and errors raised at the saved
// token depend on it.
void TExpressionParser::MarkSaveToken() {
  FSaveTokenStart = FTokenStart;
  FSaveLine = FCurLine;
  FSaveLineStart = FCurLineStart;
}

// Ends with the token before the current one: marked at SELECT in "SELECT 1 ;" with the semicolon
// current, it gives "SELECT 1". Empty when no token has been read since the mark.
std::string TExpressionParser::StatementAsString() const {
  if (FPrevTokenEnd <= FStatementMark) return std::string();
  return FText.substr(FStatementMark, FPrevTokenEnd - FStatementMark);
}

std::string TExpressionParser::ExpressionAsString() const {
  if (FPrevTokenEnd <= FExpressionMark) return std::string();
  return StripCRLFs(FText.substr(FExpressionMark, FPrevTokenEnd - FExpressionMark));
}

std::int32_t TExpressionParser::GetCurColumn() const {
  return FTokenStart - FCurLineStart + FColumnOffset;
}

std::int32_t TExpressionParser::GetCurSaveTokenColumn() const {
  // A saved token on the first line keeps that line's starting column.
  const std::int32_t Offset = FSaveLine == FFirstLine ? FFirstColumn : FColumnOffset;
  // On later lines FColumnOffset is 1, because reaching them took a line break. A token saved on
  // the first line needs FFirstColumn, since the scan may have left that line in the meantime.
  return FSaveTokenStart - FSaveLineStart + Offset;
}

// The caller owns the node. MarkSaveToken must have been called at its first token, or it takes
// the text and position of an earlier mark.
TExpToken* TExpressionParser::GetNewExpToken() const {
  TExpToken* Token = new TExpToken;
  Token->TokenText = SaveTokenLiteralString();
  Token->SourceLine = FSaveLine;
  Token->SourceColumn = GetCurSaveTokenColumn();
  Token->OwnerQuery = OwnerQuery;
  return Token;
}

void TExpressionParser::RaiseParseError(const std::string& Message, std::int32_t Line,
                                        std::int32_t Column) {
  RaiseEngineError(ErrorCode, {.DatabaseName = ContextDatabaseName,
                               .TableName = ContextTableName,
                               .Message = ShortString(Message),
                               .Line = Line,
                               .Column = Column});
}

void TExpressionParser::ExpectedTokenError(char Expected) {
  const std::string Character(1, Expected);
  const char Start = CharAt(FTokenStart);
  const std::string Message = Start == '\0' || Start == '\r' || Start == '\n'
                                  ? "Missing " + Character + " in " + ContextName
                                  : "Expected " + Character + " but instead found " +
                                        TokenLiteralString() + " in " + ContextName;
  RaiseParseError(Message, FCurLine, GetCurColumn());
}

// AtSaved selects the quoted text and the position, but whether something is missing is judged by
// the current token alone. RaiseParseError does not return, so the last line is reached only
// without AtSaved.
void TExpressionParser::ExpectedExpressionError(const std::string& What, bool AtSaved) {
  const std::string Found = AtSaved ? SaveTokenLiteralString() : TokenLiteralString();
  const std::string Message =
      CharAt(FTokenStart) == '\0'
          ? "Missing " + What + " in " + ContextName
          : "Expected " + What + " but instead found " + Found + " in " + ContextName;
  if (AtSaved) RaiseParseError(Message, FSaveLine, GetCurSaveTokenColumn());
  RaiseParseError(Message, FCurLine, GetCurColumn());
}

void TExpressionParser::InvalidExpressionError(bool AtSaved) {
  const std::string Found = AtSaved ? SaveTokenLiteralString() : TokenLiteralString();
  const std::string Message = InvalidExpressionMessage(Found, ContextName);
  if (AtSaved) RaiseParseError(Message, FSaveLine, GetCurSaveTokenColumn());
  RaiseParseError(Message, FCurLine, GetCurColumn());
}

}  // namespace vorlex
