// Statement dispatch, the statement end, table names and the pieces every
// statement's grammar shares.
#include <cctype>
#include <charconv>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

namespace {

// Counts one query being parsed inside the statement.
class TNestingLevel {
 public:
  // Raises the statement's shared counter and keeps a reference to it, so that the destructor
  // lowers the same counter even when a parse error unwinds the stack.
  explicit TNestingLevel(int& Depth) : FDepth(++Depth) {}
  ~TNestingLevel() { --FDepth; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;
  int Depth() const { return FDepth; }

 private:
  int& FDepth;
};

// Changes only the letters a to z; bytes of other characters pass through untouched, whatever the
// locale.
std::string UpperCaseAscii(std::string Text) {
  for (char& C : Text) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  return Text;
}

}  // namespace

void ParseQuery(TDataQuery& Query, TDataQuery* Parent) {
  TSqlParser(Query).ParseQuery(Parent);
}

TSqlParser::TSqlParser(TDataQuery& Query)
    : FQuery(Query),
      FStatement(*Query.GetStatement()),
      P(*FStatement.GetParser()),
      V(*FStatement.GetVerifier()) {}

void TSqlParser::ParseQuery(TDataQuery* Parent) {
  if (FQuery.GetAlreadyParsed()) return;
  const TNestingLevel Level(FStatement.ParseNesting());
  // Depth 64 still parses and depth 65 is refused. Level has already counted this query, and gives
  // the count back when the error leaves.
  if (Level.Depth() > MaxQueryNesting) P.InvalidExpressionError(false);
  FQuery.SetParentQuery(Parent);
  // A nested query names itself in its errors; the query around it takes its
  // own name back afterwards.
  const std::string ParserContext = P.ContextName;
  const std::string VerifierContext = V.ContextName;
  // Taken before any token is read: the statement text starts here, and so does the position
  // reported for an unsupported kind.
  const std::int32_t Start = P.TokenOffset();
  const std::int32_t Line = P.GetCurLine();
  const std::int32_t Column = P.GetCurColumn();
  TStatementKind Kind = skSelect;
  std::int32_t WordsStart = Start;
  // Only a SELECT may stand in parentheses. WordsStart moves past the "(" to keep it out of the
  // context name, while Start still includes it in the statement text.
  if (P.CheckToken('(')) {
    P.NextToken();
    WordsStart = P.TokenOffset();
    FQuery.Flags().Parenthesized = true;
    if (!IsWord("SELECT")) P.ExpectedExpressionError("SELECT", false);
    P.NextToken();
  } else {
    Kind = ParseLeadingWords();
  }
  FQuery.SetKind(Kind);
  // At this point just the leading words have been read, so "drop table T" gives "DROP TABLE SQL
  // statement". Reading further before this line would put more of the statement into every
  // message.
  const std::string Context = UpperCaseAscii(P.ExpressionTextFrom(WordsStart)) + " SQL statement";
  P.ContextName = Context;
  V.ContextName = Context;
  ParseKindStatement(Kind, Line, Column);
  // With a closing ";" the text runs up to and including it: in "COMMIT;" Start is 0 and FTermEnd
  // is 7, which yields all seven characters. Otherwise it ends with the last token read, without
  // trailing blanks.
  const std::string Text =
      FTermEnd >= 0 ? P.GetExpression().substr(static_cast<std::size_t>(Start),
                                               static_cast<std::size_t>(FTermEnd - Start))
                    : P.TextFrom(Start);
  FQuery.SetStatementText(Text);
  if (Parent != nullptr) {
    P.ContextName = ParserContext;
    V.ContextName = VerifierContext;
  }
}

// Tries the words that stand alone first, then those that must be followed by TABLE, then CREATE,
// DROP and START, which need code of their own. A match leaves the parser just behind the leading
// words, which ParseQuery relies on when it builds the context name.
TStatementKind TSqlParser::ParseLeadingWords() {
  static const char* const kLeadingWords =
      "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
      "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";
  struct TTableWord {
    std::string_view Word;
    TStatementKind Kind;
  };
  static constexpr TTableWord kTableStatements[] = {
      {"ALTER", skAlterTable},   {"EMPTY", skEmptyTable},     {"OPTIMIZE", skOptimizeTable},
      {"EXPORT", skExportTable}, {"IMPORT", skImportTable},   {"VERIFY", skVerifyTable},
      {"REPAIR", skRepairTable}, {"UPGRADE", skUpgradeTable}, {"RENAME", skRenameTable}};
  struct TSingleWord {
    std::string_view Word;
    TStatementKind Kind;
  };
  static constexpr TSingleWord kSingleWords[] = {{"SELECT", skSelect},     {"INSERT", skInsert},
                                                 {"UPDATE", skUpdate},     {"DELETE", skDelete},
                                                 {"ROLLBACK", skRollback}, {"COMMIT", skCommit}};
  for (const TSingleWord& Entry : kSingleWords) {
    if (IsWord(Entry.Word)) {
      P.NextToken();
      return Entry.Kind;
    }
  }
  for (const TTableWord& Entry : kTableStatements) {
    if (IsWord(Entry.Word)) {
      P.NextToken();
      SkipWord("TABLE");
      return Entry.Kind;
    }
  }
  if (IsWord("CREATE")) {
    P.NextToken();
    // TABLE alone changes the kind; INDEX, UNIQUE and NOCASE all begin an index. One word is
    // consumed after CREATE, so whatever follows UNIQUE or NOCASE is left to
    // ParseCreateIndexQuery.
    TStatementKind Kind = skCreateIndex;
    if (IsWord("TABLE")) {
      Kind = skCreateTable;
    } else if (IsWord("UNIQUE")) {
      FQuery.Flags().CreateIndexUnique = true;
    } else if (IsWord("NOCASE")) {
      FQuery.Flags().CreateIndexNoCase = true;
    } else if (!IsWord("INDEX")) {
      P.ExpectedExpressionError("TABLE, INDEX, UNIQUE, or NOCASE", false);
    }
    P.NextToken();
    return Kind;
  }
  if (IsWord("DROP")) {
    P.NextToken();
    TStatementKind Kind = skDropIndex;
    if (IsWord("TABLE")) {
      Kind = skDropTable;
    } else if (!IsWord("INDEX")) {
      P.ExpectedExpressionError("TABLE or INDEX", false);
    }
    P.NextToken();
    return Kind;
  }
  if (IsWord("START")) {
    P.NextToken();
    SkipWord("TRANSACTION");
    return skStartTransaction;
  }
  // This call has to throw, because there is no kind to return after it.
  P.ExpectedExpressionError(kLeadingWords, false);
}

// Line and Column are those of the statement's start. They are passed in for the default branch,
// since the current token has moved past the leading words by now.
void TSqlParser::ParseKindStatement(TStatementKind Kind, std::int32_t Line, std::int32_t Column) {
  switch (Kind) {
    case skSelect:
      ParseSelectQuery();
      return;
    case skInsert:
      ParseInsertQuery();
      return;
    case skUpdate:
      ParseUpdateQuery();
      return;
    case skDelete:
      ParseDeleteQuery();
      return;
    case skStartTransaction:
      ParseStartTransaction();
      return;
    case skRollback:
      ParseRollbackTransaction();
      return;
    case skCommit:
      ParseCommitTransaction();
      return;
    case skCreateTable:
      ParseCreateTableQuery();
      return;
    case skAlterTable:
      ParseAlterTableQuery();
      return;
    case skCreateIndex:
      ParseCreateIndexQuery();
      return;
    case skDropIndex:
      ParseDropIndexQuery();
      return;
    case skEmptyTable:
      ParseEmptyTableQuery();
      return;
    case skOptimizeTable:
      ParseOptimizeTableQuery();
      return;
    case skExportTable:
      ParseExportTableQuery();
      return;
    case skImportTable:
      ParseImportTableQuery();
      return;
    case skVerifyTable:
      ParseVerifyTableQuery();
      return;
    case skRepairTable:
      ParseRepairTableQuery();
      return;
    case skUpgradeTable:
      ParseUpgradeTableQuery();
      return;
    case skDropTable:
      ParseDropTableQuery();
      return;
    case skRenameTable:
      ParseRenameTableQuery();
      return;
    default:
      // The leading words produce no other kind.
      RaiseEngineError(P.ErrorCode, {.DatabaseName = P.ContextDatabaseName,
                                     .Message = ShortString(P.ContextName + " is not supported"),
                                     .Line = Line,
                                     .Column = Column});
  }
}

void TSqlParser::ParseTerm() {
  // Text after a ";" belongs to the next statement and is not even scanned.
  if (P.CheckToken(';')) {
    // ParseQuery uses this offset to end the statement text; a ";" at offset 6 is stored as 7. The
    // ";" stays the current token.
    FTermEnd = P.TokenOffset() + 1;
    return;
  }
  if (!P.AtEnd()) P.ExpectedExpressionError("end of statement", false);
}

std::string TSqlParser::ParseTableName() {
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table name", false);
  std::string Name = P.TokenAsString();
  P.NextToken();
  if (P.CheckToken('\\') || P.CheckToken('/')) {
    // The class of a one-character token is the character itself, so the cast gives back the
    // separator exactly as it was written.
    const char Separator = static_cast<char>(P.TokenClass());
    P.NextToken();
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table name", false);
    Name.append(1, Separator).append(P.TokenAsString());
    P.NextToken();
  }
  // The length limit applies to both parts and the separator together.
  return ShortString(Name);
}

bool TSqlParser::IsWord(std::string_view Word) const {
  return P.CheckTokenSymbol(std::string(Word));
}

bool TSqlParser::IsAnyWord(TStopWords Words) const {
  // An empty list matches nothing.
  for (std::string_view Word : Words) {
    if (IsWord(Word)) return true;
  }
  return false;
}

void TSqlParser::SkipWord(std::string_view Word) {
  // Throws on any other token, so the step below never passes over a word the grammar did not
  // expect.
  P.ErrorIfNotSymbol(std::string(Word));
  P.NextToken();
}

std::int32_t TSqlParser::ParseInteger(const std::string& What) {
  std::int32_t Value = 0;
  const std::string Text = P.TokenText();
  // Conversion stops at the first character that is not part of a number, so the end pointer must
  // be compared as well: "12x" would otherwise pass as 12. A value such as 2147483648 sets the
  // error code instead. The check comes before NextToken so that the error points at the offending
  // token.
  const auto Read = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (P.TokenClass() != tcInteger || Read.ec != std::errc() ||
      Read.ptr != Text.data() + Text.size()) {
    P.ExpectedExpressionError(What, false);
  }
  P.NextToken();
  return Value;
}

void TSqlParser::ExpectedAt(const std::string& What, const std::string& Found, std::int32_t Line,
                            std::int32_t Column) const {
  // The position comes from the caller because the token may already have been passed, as in
  // ParseBoundedInteger, which learns that a value is too large after reading it.
  RaiseEngineError(P.ErrorCode, {.DatabaseName = P.ContextDatabaseName,
                                 .TableName = P.ContextTableName,
                                 .Message = ShortString("Expected " + What + " but instead found " +
                                                        Found + " in " + P.ContextName),
                                 .Line = Line,
                                 .Column = Column});
}

void TSqlParser::ParseNestedQuery(TDataQuery& Nested) {
  // The grammar is shared, so its owner must be put back on both ways out; otherwise the rest of
  // the outer query would be parsed with the nested query as owner.
  void* Outer = P.OwnerQuery;
  P.OwnerQuery = &Nested;
  try {
    // The qualification is needed: inside the class, the member ParseQuery hides the free
    // function. The current query becomes the parent of the nested one.
    vorlex::ParseQuery(Nested, &FQuery);
  } catch (...) {
    P.OwnerQuery = Outer;
    throw;
  }
  P.OwnerQuery = Outer;
}

}  // namespace vorlex
