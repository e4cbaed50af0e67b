// Index clauses: UNIQUE and NOCASE, the index columns with their directions,
// key compression, the primary-key clause of CREATE and ALTER TABLE and the
// full-text index with its word-splitting options.
#include <algorithm>
#include <memory>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/os/short_string.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

// The order is fixed: after NOCASE, a UNIQUE stays unread. The marks are set and never cleared,
// which ParseCreateIndexQuery relies on when it passes in marks already known.
void TSqlParser::ParseIndexAttributes(TCreateIndex& Index) {
  if (IsWord("UNIQUE")) {
    Index.Unique = true;
    P.NextToken();
  }
  if (IsWord("NOCASE")) {
    Index.NoCase = true;
    P.NextToken();
  }
}

void TSqlParser::ParseCreateIndexFieldExpression(TCreateIndex& Index) {
  auto Owned = std::make_unique<TCreateIndexField>(&FQuery);
  TCreateIndexField& Field = *Owned;
  Index.Fields.push_back(std::move(Owned));
  const std::int32_t Start = P.TokenOffset();
  Field.FieldName = ShortString(ParseColumnName(Field.Expression));
  Field.Descending = ParseSortDirection();
  // The text is cut after the direction has been read, so it includes the direction word where one
  // is written.
  Field.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
}

// Needs at least one column unless AllowEmpty is set; then "()" returns with Fields as it was.
void TSqlParser::ParseIndexFields(TCreateIndex& Index, bool AllowEmpty) {
  P.ErrorIfNotSkipToken('(');
  if (AllowEmpty && P.SkipToken(')')) return;
  do {
    ParseCreateIndexFieldExpression(Index);
  } while (P.SkipToken(','));
  P.ErrorIfNotSkipToken(')');
}

// Without COMPRESS the index keeps the Compression it came with, whereas NONE sets 0 explicitly.
void TSqlParser::ParseIndexCompression(TCreateIndex& Index) {
  if (!IsWord("COMPRESS")) return;
  P.NextToken();
  if (IsWord("FULL")) {
    Index.Compression = 3;
  } else if (IsWord("DUPBYTE")) {
    Index.Compression = 1;
  } else if (IsWord("TRAILBYTE")) {
    Index.Compression = 2;
  } else if (IsWord("NONE")) {
    Index.Compression = 0;
  } else {
    P.ExpectedExpressionError("FULL, DUPBYTE, TRAILBYTE, or NONE", false);
  }
  P.NextToken();
}

// Serves both CREATE TABLE and ALTER TABLE; the latter marks the returned index as added or
// redefined. CreateIndexes owns it, so the reference is good as long as the entry stays there.
TCreateIndex& TSqlParser::ParsePrimaryKeyClause() {
  auto Owned = std::make_unique<TCreateIndex>(&FQuery);
  TCreateIndex& Index = *Owned;
  FQuery.CreateIndexes().push_back(std::move(Owned));
  // Taken before the constraint name is skipped, so the position is the start of the whole clause.
  Index.Line = P.GetCurLine();
  Index.Column = P.GetCurColumn();
  // A primary key has no name: the constraint's is read and dropped.
  SkipConstraintName();
  ParseIndexAttributes(Index);
  SkipWord("PRIMARY");
  SkipWord("KEY");
  ParseIndexFields(Index, false);
  ParseIndexCompression(Index);
  return Index;
}

// The four parts are each optional but must come in this order. The word options don't depend on
// TEXT INDEX, so ALTER TABLE may change them alone.
void TSqlParser::ParseTextIndex() {
  if (IsWord("TEXT")) {
    P.NextToken();
    SkipWord("INDEX");
    auto Index = std::make_unique<TCreateIndex>(&FQuery);
    Index->Line = P.GetCurLine();
    Index->Column = P.GetCurColumn();
    TCreateIndex& Text = *Index;
    // Text was bound before this move, and a text index set earlier is replaced.
    FQuery.TextIndex() = std::move(Index);
    ParseIndexFields(Text, true);
  }
  TTextIndexOptions& Options = FQuery.TextIndexOptions();
  if (IsWord("STOP")) {
    P.NextToken();
    SkipWord("WORDS");
    ParseCreateStopWordsExpression();
  }
  if (IsWord("SPACE")) {
    P.NextToken();
    SkipWord("CHARS");
    ParseCreateCharSetExpression(Options.SpaceChars);
    // The mark tells a set that was written, even one without characters, from a clause left out.
    Options.SpaceCharsGiven = true;
  }
  if (IsWord("INCLUDE")) {
    P.NextToken();
    SkipWord("CHARS");
    ParseCreateCharSetExpression(Options.IncludeChars);
    Options.IncludeCharsGiven = true;
  }
}

// Splits the string at spaces. For "a  the" the first pass stores "a" and moves to 2, the second
// finds an empty piece and skips it, and the third finds no space, ends at size 6 and stores
// "the".
void TSqlParser::ParseCreateStopWordsExpression() {
  const std::string Words = ParseConstantString();
  TTextIndexOptions& Options = FQuery.TextIndexOptions();
  Options.StopWords.clear();
  std::size_t Position = 0;
  while (Position < Words.size()) {
    // find gives npos when no space is left; min turns that into the end of the string, so
    // Position ends up just past it.
    const std::size_t End = std::min(Words.find(' ', Position), Words.size());
    if (End > Position) Options.StopWords.push_back(Words.substr(Position, End - Position));
    Position = End + 1;
  }
  Options.StopWordsGiven = true;
}

void TSqlParser::ParseCreateCharSetExpression(std::bitset<256>& Chars) {
  Chars.reset();
  // Where char is signed, a byte above 127 is negative and would convert to a huge index, which
  // set rejects by throwing; the cast keeps it within 0 to 255. Repeated characters set the same
  // bit again.
  for (const char C : ParseConstantString()) Chars.set(static_cast<unsigned char>(C));
}

}  // namespace vorlex
