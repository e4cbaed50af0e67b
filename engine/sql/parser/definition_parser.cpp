// The grammar of CREATE TABLE, ALTER TABLE, CREATE INDEX and DROP INDEX.
// Semantic checks (duplicate columns, positions, existing indexes) belong to
// preparation; here only the form is read.
#include <limits>
#include <memory>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/os/short_string.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

namespace {

// Words that end the column list of CREATE TABLE: a table-level key or the
// first table option. INDEX is not among them, so INDEX PAGE SIZE cannot
// follow a ",".
constexpr std::string_view kColumnListEnds[] = {"CONSTRAINT", "PRIMARY",     "UNIQUE", "NOCASE",
                                                "TEXT",       "DESCRIPTION", "BLOB",   "LOCALE",
                                                "ENCRYPTED",  "USER"};

// Words that open a key clause after ADD or REDEFINE.
constexpr std::string_view kAlterKeyWords[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"};

// Tokens after REDEFINE's column that are not a new name.
constexpr std::string_view kRedefineNameStops[] = {
    "AT",      "DESCRIPTION", "NOT",       "NULLABLE", "DEFAULT", "MIN",     "MINIMUM", "MAX",
    "MAXIMUM", "CHARCASE",    "COMPRESS",  "TEXT",     "STOP",    "SPACE",   "INCLUDE", "INDEX",
    "BLOB",    "LOCALE",      "ENCRYPTED", "USER",     "LAST",    "NOBACKUP"};

}  // namespace

// Reads the column list one column at a time, then at most one key clause, then the table options,
// which stand inside the closing parenthesis. For "(Id INTEGER, PRIMARY KEY (Id))" the loop reads
// Id and skips the comma, PRIMARY ends it, and the key goes to ParsePrimaryKeyClause. Each column
// is stored in CreateFields before it is parsed; the reference stays good because the list holds a
// pointer to it.
void TSqlParser::ParseCreateTableQuery() {
  FQuery.SetRequestLive(true);
  FQuery.TableOptions().IfNotExists = ParseIfNotExists();
  FQuery.Names().TargetTableName = ParseTableName();
  P.ErrorIfNotSkipToken('(');
  while (!P.CheckToken(')') && !IsAnyWord(kColumnListEnds)) {
    auto Owned = std::make_unique<TCreateField>(&FQuery);
    TCreateField& Field = *Owned;
    FQuery.CreateFields().push_back(std::move(Owned));
    ParseCreateColumnExpression(Field, true);
    if (!P.CheckToken(',')) ParseCreateColumnAttributes(Field);
    if (!P.SkipToken(',')) break;
  }
  // The key words are also in kColumnListEnds, so the loop has stopped in front of them; the
  // remaining end words are left for ParseCreateTableExtensions.
  if (IsAnyWord(kAlterKeyWords)) ParsePrimaryKeyClause();
  ParseCreateTableExtensions();
  P.ErrorIfNotSkipToken(')');
  ParseTerm();
}

// Takes the changes in the order written, separated by commas. No change at all is accepted, so a
// statement may consist of table extensions alone; a word after a comma that opens no change is
// also left to the extensions.
void TSqlParser::ParseAlterTableQuery() {
  FQuery.SetRequestLive(true);
  FQuery.TableOptions().IfExists = ParseIfExists();
  FQuery.Names().TargetTableName = ParseTableName();
  while (IsWord("ADD") || IsWord("REDEFINE") || IsWord("DROP")) {
    ParseAlterTableChange();
    if (!P.SkipToken(',')) break;
  }
  ParseAlterTableExtensions();
  ParseTerm();
}

// Reads one change and records it as an entry in CreateIndexes or CreateFields, marked Add,
// Redefine or Drop. It must be called with the token on one of those three words, as DROP is
// recognised merely by the other two being absent.
void TSqlParser::ParseAlterTableChange() {
  // Both words are tested before NextToken moves past them; afterwards the token can no longer
  // tell which change this is.
  const bool Add = IsWord("ADD");
  const bool Redefine = IsWord("REDEFINE");
  P.NextToken();
  if (!Add && !Redefine) {
    if (IsWord("CONSTRAINT") || IsWord("PRIMARY")) {
      auto Owned = std::make_unique<TCreateIndex>(&FQuery);
      TCreateIndex& Index = *Owned;
      FQuery.CreateIndexes().push_back(std::move(Owned));
      // Dropping the primary key needs no columns: the entry carries just the Drop mark and the
      // position where the clause began.
      Index.Drop = true;
      Index.Line = P.GetCurLine();
      Index.Column = P.GetCurColumn();
      SkipConstraintName();
      SkipWord("PRIMARY");
      SkipWord("KEY");
      return;
    }
    auto Owned = std::make_unique<TCreateField>(&FQuery);
    TCreateField& Field = *Owned;
    FQuery.CreateFields().push_back(std::move(Owned));
    Field.Drop = true;
    if (IsWord("COLUMN")) P.NextToken();
    Field.IfExists = ParseIfExists();
    // The offset is kept so that the text of the name can be cut out once the name has been read.
    const std::int32_t Start = P.TokenOffset();
    Field.FieldName = ShortString(ParseColumnName(Field.Expression));
    Field.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
    return;
  }
  if (IsAnyWord(kAlterKeyWords)) {
    TCreateIndex& Index = ParsePrimaryKeyClause();
    // ParsePrimaryKeyClause has already stored the index and returns a reference to it, so the
    // marks land on the stored entry.
    Index.Add = Add;
    Index.Redefine = Redefine;
    return;
  }
  auto Owned = std::make_unique<TCreateField>(&FQuery);
  TCreateField& Field = *Owned;
  FQuery.CreateFields().push_back(std::move(Owned));
  Field.Add = Add;
  Field.Redefine = Redefine;
  if (IsWord("COLUMN")) P.NextToken();
  if (Add) {
    Field.IfNotExists = ParseIfNotExists();
    // ADD asks for a full definition, as CREATE TABLE does; REDEFINE passes false, and then the
    // type may be missing.
    ParseCreateColumnExpression(Field, true);
  } else {
    Field.IfExists = ParseIfExists();
    ParseCreateColumnExpression(Field, false);
    // Whatever is neither the end of the change nor a stop word is taken as a new name. In
    // "REDEFINE Code AT 2" the AT stops it, so Code keeps its name and the position is read below.
    if (!P.AtEnd() && !P.CheckToken(';') && !P.CheckToken(',') && !IsAnyWord(kRedefineNameStops)) {
      // A second definition: the new name, and a type for the column.
      TCreateField Second(&FQuery);
      ParseCreateColumnExpression(Second, false);
      Field.NewFieldName = Second.FieldName;
      Field.SecondNameExpression = std::move(Second.Expression);
      // A DataType of 0 means that no type came with the new name, and the type read with the
      // first definition stays. Second is a local, so what isn't copied or moved out of it here is
      // lost.
      if (Second.DataType != 0) {
        Field.DataType = Second.DataType;
        Field.SubType = Second.SubType;
        Field.DataSize = Second.DataSize;
        Field.Scale = Second.Scale;
      }
    }
  }
  // The comma is left unread for the loop in ParseAlterTableQuery, which takes it as the sign of a
  // further change.
  if (P.CheckToken(',')) return;
  if (IsWord("AT")) {
    P.NextToken();
    // The limit of 65535 is the largest value AtPosition can hold, so the narrowing cast loses
    // nothing.
    Field.AtPosition =
        static_cast<std::uint16_t>(ParseBoundedInteger(std::numeric_limits<std::uint16_t>::max()));
  }
  ParseCreateColumnAttributes(Field);
}

// UNIQUE and NOCASE may already be set in the query flags when this is called. They are copied to
// the index, ParseIndexAttributes adds those still in the text without clearing any, and the union
// is written back to the flags.
void TSqlParser::ParseCreateIndexQuery() {
  FQuery.SetRequestLive(true);
  auto Owned = std::make_unique<TCreateIndex>(&FQuery);
  TCreateIndex& Index = *Owned;
  FQuery.CreateIndexes().push_back(std::move(Owned));
  TQueryFlags& Flags = FQuery.Flags();
  Index.Unique = Flags.CreateIndexUnique;
  Index.NoCase = Flags.CreateIndexNoCase;
  ParseIndexAttributes(Index);
  // INDEX is expected at this point just when an attribute is set; with neither, the next token is
  // already IF NOT EXISTS or the name.
  if (Index.Unique || Index.NoCase) SkipWord("INDEX");
  Flags.CreateIndexUnique = Index.Unique;
  Flags.CreateIndexNoCase = Index.NoCase;
  FQuery.TableOptions().IfNotExists = ParseIfNotExists();
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("index name", false);
  // The position is taken before NextToken, so that it marks the index name itself.
  Index.Line = P.GetCurLine();
  Index.Column = P.GetCurColumn();
  Index.IndexName = ShortString(P.TokenAsString());
  P.NextToken();
  SkipWord("ON");
  FQuery.Names().TargetTableName = ParseTableName();
  ParseIndexFields(Index, false);
  ParseIndexCompression(Index);
  ParseTerm();
}

// Reads "table.index" and records the two halves in Names; no TCreateIndex entry is made for a
// drop.
void TSqlParser::ParseDropIndexQuery() {
  FQuery.SetRequestLive(true);
  FQuery.TableOptions().IfExists = ParseIfExists();
  FQuery.Names().TargetTableName = ParseTableName();
  // The index is always named: an empty name would reach the table's
  // primary index, which only "table.PRIMARY" drops on purpose.
  if (!P.SkipToken('.')) P.ExpectedExpressionError("index name", false);
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("index name", false);
  FQuery.Names().IndexName = ShortString(P.TokenAsString());
  P.NextToken();
  ParseTerm();
}

}  // namespace vorlex
