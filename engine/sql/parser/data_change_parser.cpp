// The grammar of INSERT, UPDATE and DELETE with their commit options.
#include <memory>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/short_string.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"
#include "engine/sql/sources/source_table.h"

namespace vorlex {

namespace {

constexpr TParseOptions kQualifier = ParseOption(pmAllowTableQualifier);
// INSERT values may not carry a table qualifier, whereas UPDATE values may, since they can read
// columns of the tables in the FROM list.
constexpr TParseOptions kInsertValueOptions =
    ParseOption(pmAllowExtPredicates) | ParseOption(pmAllowParameters);
constexpr TParseOptions kUpdateValueOptions = ParseOption(pmAllowExtPredicates) |
                                              ParseOption(pmAllowParameters) |
                                              ParseOption(pmAllowTableQualifier);

constexpr std::string_view kInsertTableStops[] = {"EXCLUSIVE", "VALUES", "SELECT", "FULL"};
// Without SET among these words, the SET of "UPDATE t SET" could be read as the correlation name
// of t.
constexpr std::string_view kUpdateTableStops[] = {"EXCLUSIVE", "SET", "FULL"};
// Table items of the FROM lists of UPDATE and DELETE.
constexpr std::string_view kChangeFromStops[] = {
    "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE", "FULL"};

}  // namespace

// Appends the column to the query before parsing it, so the query already owns it if the parse
// raises an error. The returned reference stays usable because moving the pointer into the list
// does not move the object.
TUpdateField& TSqlParser::ParseUpdateColumnExpression() {
  auto Owned = std::make_unique<TUpdateField>(&FQuery);
  TUpdateField& Field = *Owned;
  FQuery.UpdateFields().push_back(std::move(Owned));
  const std::int32_t Start = P.TokenOffset();
  // The additive level: an assignment's "=" is not part of its column.
  Field.Expression.reset(P.ParseExpression5(kQualifier));
  V.CheckFieldTokenType(Field.Expression.get());
  Field.FieldName = Field.Expression->FieldName;
  Field.TableQualifier = Field.Expression->TableName;
  Field.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
  return Field;
}

// Appends one value. Nothing here links it to its column; the two lists correspond by position
// alone.
void TSqlParser::ParseUpdateValueExpression(TParseOptions Options) {
  auto Owned = std::make_unique<TUpdateValue>(&FQuery);
  TUpdateValue& Value = *Owned;
  FQuery.UpdateValues().push_back(std::move(Owned));
  const std::int32_t Start = P.TokenOffset();
  Value.Expression.reset(P.ParseExpression1(Options));
  Value.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
}

// Reads an optional column list, then either VALUES or a SELECT. A parenthesis after the table
// name is ambiguous: it opens a column list unless the next word is SELECT, in which case it
// encloses the whole sub-query and the columns default to "*".
void TSqlParser::ParseInsertQuery() {
  FQuery.SetRequestLive(true);
  SkipWord("INTO");
  ParseTableItem(1, kInsertTableStops);
  // Remembers that the parenthesis before SELECT is already consumed, so that its partner is
  // demanded after the nested query.
  bool SelectOpened = false;
  bool HasColumns = false;
  if (P.SkipToken('(')) {
    if (IsWord("SELECT")) {
      SelectOpened = true;
    } else {
      do {
        ParseUpdateColumnExpression();
      } while (P.SkipToken(','));
      P.ErrorIfNotSkipToken(')');
      HasColumns = true;
    }
  }
  if (!HasColumns) {
    // All columns in table order, reported at the token that follows.
    auto Owned = std::make_unique<TUpdateField>(&FQuery);
    TUpdateField& Field = *Owned;
    FQuery.UpdateFields().push_back(std::move(Owned));
    P.MarkSaveToken();
    TExpToken* Node = P.GetNewExpToken();
    Field.Expression.reset(Node);
    Node->TokenType = etFIELD;
    Node->TokenOperator = eoFIELD;
    // Assigned as one character: GCC 12 at -O3 warns (-Wrestrict) on
    // assigning this one-letter literal to a string, wrongly.
    Node->TokenText.assign(1, '*');
    Node->FieldName.assign(1, '*');
    Field.FieldName.assign(1, '*');
    Field.ExpressionText.assign(1, '*');
  }
  if (!SelectOpened && IsWord("VALUES")) {
    P.NextToken();
    P.ErrorIfNotSkipToken('(');
    do {
      ParseUpdateValueExpression(kInsertValueOptions);
    } while (P.SkipToken(','));
    P.ErrorIfNotSkipToken(')');
  } else {
    if (!IsWord("SELECT")) P.ExpectedExpressionError("VALUES or SELECT", false);
    // The sub-query is marked as an INSERT source and handed to the query before it is parsed.
    // Select refers to the same object after the move, so ParseNestedQuery fills the sub-query
    // that the query now owns.
    auto Owned = std::make_unique<TDataQuery>(&FStatement);
    TDataQuery& Select = *Owned;
    Select.SetSubSelectType(stInsertSelect);
    Select.SetRequestLive(true);
    FQuery.AddSubQuery(std::move(Owned));
    ParseNestedQuery(Select);
    if (SelectOpened) P.ErrorIfNotSkipToken(')');
  }
  ParseCommitInterval();
  ParseTerm();
}

// Each pass of the SET loop appends one column and one value, which keeps both lists equally long:
// "SET a = 1, b = 2" leaves two entries in each, with b and 2 at index 1. The clauses after it are
// read in one fixed order.
void TSqlParser::ParseUpdateQuery() {
  FQuery.SetRequestLive(true);
  ParseTableItem(1, kUpdateTableStops);
  SkipWord("SET");
  do {
    ParseUpdateColumnExpression();
    if (!P.CheckToken('=')) P.ExpectedExpressionError("=", false);
    P.NextToken();
    ParseUpdateValueExpression(kUpdateValueOptions);
  } while (P.SkipToken(','));
  if (IsWord("FROM")) ParseUpdateFrom();
  ParseWhere();
  ParseCommitInterval();
  ParseJoinOptimizeOptions();
  ParseTerm();
}

// Expects the current word to be FROM and the UPDATE table to be the first source table already.
// The first item is only compared with that table and not added again; the tables after it become
// new sources.
void TSqlParser::ParseUpdateFrom() {
  P.NextToken();
  TSourceTable& Target = *FQuery.SourceTables().front();
  // The first item repeats the UPDATE table, by name and correlation name.
  int OpenParens = ParseJoinLeftParens();
  // The position is taken before the name is consumed, so that a mismatch is reported at the name
  // and not at the token behind it.
  const std::int32_t Start = P.TokenOffset();
  const std::int32_t Line = P.GetCurLine();
  const std::int32_t Column = P.GetCurColumn();
  const std::string Name = ParseTableName();
  if (OSCompareFileNames(StripTableFileName(Name), Target.GetTableName()) != 0) {
    ExpectedAt("UPDATE table name", P.TextFrom(Start), Line, Column);
  }
  bool AliasGiven = false;
  if (IsWord("AS")) {
    P.NextToken();
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table correlation name", false);
    AliasGiven = true;
  } else {
    // Without AS, a symbol counts as a correlation name only if it is not a clause word: in "FROM
    // t LEFT JOIN u" the word LEFT belongs to the join.
    AliasGiven = P.TokenIsSymbol() && !IsAnyWord(kChangeFromStops);
  }
  if (AliasGiven) {
    if (OSCompareFileNames(P.TokenAsString(), Target.GetCorrelationName()) != 0) {
      ExpectedAt("UPDATE table correlation name", P.TokenText(), P.GetCurLine(), P.GetCurColumn());
    }
    P.NextToken();
  }
  if (IsWord("EXCLUSIVE")) {
    Target.SetExclusive(true);
    P.NextToken();
  }
  // Number 1 went to the UPDATE table in ParseUpdateQuery, so the further tables start at 2.
  std::int32_t NextTable = 2;
  ParseJoins(NextTable, OpenParens);
  while (P.SkipToken(',')) {
    // A comma brings in another table without any JOIN word, so the flag is set here.
    FQuery.Flags().JoinsPresent = true;
    OpenParens = ParseJoinLeftParens();
    ParseTableItem(NextTable++, kChangeFromStops);
    ParseJoins(NextTable, OpenParens);
  }
}

void TSqlParser::ParseDeleteQuery() {
  FQuery.SetRequestLive(true);
  SkipWord("FROM");
  // No table has been read yet, unlike in UPDATE, so the numbering starts at 1.
  std::int32_t NextTable = 1;
  ParseFromList(kChangeFromStops, NextTable);
  ParseWhere();
  ParseCommitInterval();
  ParseJoinOptimizeOptions();
  ParseTerm();
}

// Accepts COMMIT INTERVAL n, COMMIT INTERVAL n FLUSH and COMMIT FLUSH; COMMIT with neither word is
// an error. An interval without FLUSH returns early and leaves the Flush option as it was.
void TSqlParser::ParseCommitInterval() {
  if (!IsWord("COMMIT")) return;
  P.NextToken();
  TTableOptions& Options = FQuery.TableOptions();
  if (IsWord("INTERVAL")) {
    P.NextToken();
    Options.CommitInterval = ParseInteger("Integer");
    Options.CommitIntervalGiven = true;
    if (!IsWord("FLUSH")) return;
  } else if (!IsWord("FLUSH")) {
    P.ExpectedExpressionError("INTERVAL and/or FLUSH", false);
  }
  Options.Flush = true;
  P.NextToken();
}

// Both words are optional but their order is fixed: in "JOINOPTIMIZECOSTS NOJOINOPTIMIZE" the
// second word stays unread for ParseTerm.
void TSqlParser::ParseJoinOptimizeOptions() {
  if (IsWord("NOJOINOPTIMIZE")) {
    FQuery.Flags().NoJoinOptimize = true;
    P.NextToken();
  }
  if (IsWord("JOINOPTIMIZECOSTS")) {
    FQuery.Flags().JoinOptimizeCosts = true;
    P.NextToken();
  }
}

}  // namespace vorlex
