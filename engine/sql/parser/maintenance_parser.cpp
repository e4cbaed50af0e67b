// The grammar of the table maintenance statements: EMPTY, OPTIMIZE, EXPORT,
// IMPORT, VERIFY, REPAIR, UPGRADE, DROP and RENAME TABLE, with the file
// options EXPORT and IMPORT share.
#include "engine/foundation/os/short_string.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

// The head common to the maintenance statements: IF EXISTS and the table name. It stops after the
// name, so each caller reads its own clauses and then ends the statement.
void TSqlParser::ParseMaintainedTable() {
  FQuery.SetRequestLive(true);
  FQuery.TableOptions().IfExists = ParseIfExists();
  FQuery.Names().TargetTableName = ParseTableName();
}

void TSqlParser::ParseEmptyTableQuery() {
  ParseMaintainedTable();
  ParseTerm();
}

void TSqlParser::ParseVerifyTableQuery() {
  ParseMaintainedTable();
  ParseTerm();
}

void TSqlParser::ParseUpgradeTableQuery() {
  ParseMaintainedTable();
  ParseTerm();
}

void TSqlParser::ParseDropTableQuery() {
  ParseMaintainedTable();
  ParseTerm();
}

void TSqlParser::ParseRepairTableQuery() {
  ParseMaintainedTable();
  // Without the word, the option keeps the value it had.
  if (IsWord("FORCEINDEXREBUILD")) {
    FQuery.TableOptions().RepairForceIndexRebuild = true;
    P.NextToken();
  }
  ParseTerm();
}

// ON names an index and may be left out, in which case IndexName isn't touched. The index clause
// must come before the backup option.
void TSqlParser::ParseOptimizeTableQuery() {
  ParseMaintainedTable();
  if (IsWord("ON")) {
    P.NextToken();
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("index name", false);
    FQuery.Names().IndexName = ShortString(P.TokenAsString());
    P.NextToken();
  }
  ParseNoBackup();
  ParseTerm();
}

// The old name is in TargetTableName by now; the new one goes to NewTableName, so both are at hand
// for the rename.
void TSqlParser::ParseRenameTableQuery() {
  ParseMaintainedTable();
  SkipWord("TO");
  FQuery.Names().NewTableName = ParseTableName();
  ParseTerm();
}

void TSqlParser::ParseExportTableQuery() {
  ParseMaintainedTable();
  ParseFileTransfer("TO");
}

void TSqlParser::ParseImportTableQuery() {
  ParseMaintainedTable();
  ParseFileTransfer("FROM");
}

// Shared by EXPORT and IMPORT, which differ here in the word before the file name. The clauses are
// optional but ordered: delimiter, headers, columns, formats. It ends the statement itself, so
// callers must not call ParseTerm again.
void TSqlParser::ParseFileTransfer(std::string_view DirectionWord) {
  TExportOptions& Options = FQuery.ExportOptions();
  if (IsWord("EXCLUSIVE")) {
    Options.Exclusive = true;
    P.NextToken();
  }
  // EXCLUSIVE stands between the table and the direction word, so it has to be looked for before
  // this.
  SkipWord(DirectionWord);
  // A name token only: a word, a [bracketed] or a "double-quoted" name.
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("file name", false);
  Options.FileName = ShortString(P.TokenAsString());
  P.NextToken();
  ParseDelimiter();
  ParseHeaders();
  ParseFields();
  ParseFormats();
  ParseTerm();
}

// If the clause is missing, the delimiter in the options stays as it was; the same holds for the
// headers and formats below.
void TSqlParser::ParseDelimiter() {
  if (!IsWord("DELIMITER")) return;
  P.NextToken();
  FQuery.ExportOptions().Delimiter = ParseDelimiterExpression();
}

char TSqlParser::ParseDelimiterExpression() {
  return ParseCharacterExpression("delimiter character");
}

char TSqlParser::ParseCharacterExpression(const std::string& What) {
  // Position and text are saved before ParseConstantString moves on, so that an error can point at
  // the constant and not at the token after it.
  const std::int32_t Line = P.GetCurLine();
  const std::int32_t Column = P.GetCurColumn();
  const std::string Start = P.TokenText();
  const std::string Value = ParseConstantString();
  // The empty string would make a NUL the character.
  if (Value.empty()) ExpectedAt(What, Start, Line, Column);
  // The check above matters here, as front needs a character to return. Of a longer string the
  // first character counts: ";," gives ";".
  return Value.front();
}

void TSqlParser::ParseHeaders() {
  if (!IsWord("WITH")) return;
  P.NextToken();
  SkipWord("HEADERS");
  FQuery.ExportOptions().WithHeaders = true;
}

void TSqlParser::ParseFields() {
  if (!IsWord("COLUMNS")) return;
  P.NextToken();
  P.ErrorIfNotSkipToken('(');
  // emplace makes the optional hold a new empty list, so a COLUMNS clause can be told from none,
  // and names from an earlier list are dropped. The reference points into the optional and is good
  // until it is reset or refilled.
  std::vector<std::string>& Names = FQuery.ExportOptions().ColumnNames.emplace();
  do {
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("column name", false);
    Names.push_back(ShortString(P.TokenAsString()));
    P.NextToken();
  } while (P.SkipToken(','));
  P.ErrorIfNotSkipToken(')');
}

// DATE, TIME and DECIMAL may each be missing but must come in this order. The two formats have to
// be string tokens; what is in them isn't looked at here.
void TSqlParser::ParseFormats() {
  TExportOptions& Options = FQuery.ExportOptions();
  if (IsWord("DATE")) {
    P.NextToken();
    if (!P.TokenIsString()) P.ExpectedExpressionError("date format string", false);
    Options.DateFormat = ShortString(P.TokenAsString());
    P.NextToken();
  }
  if (IsWord("TIME")) {
    P.NextToken();
    if (!P.TokenIsString()) P.ExpectedExpressionError("time format string", false);
    Options.TimeFormat = ShortString(P.TokenAsString());
    P.NextToken();
  }
  if (IsWord("DECIMAL")) {
    P.NextToken();
    // The token is not advanced afterwards, since reading the constant string already does that.
    Options.DecimalSeparator = ParseDecSeparatorExpression();
  }
}

char TSqlParser::ParseDecSeparatorExpression() {
  return ParseCharacterExpression("decimal separator character");
}

}  // namespace vorlex
