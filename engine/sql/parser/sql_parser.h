// The SQL parser: a recursive descent over the statement's shared expression
// grammar that turns the text of one statement into a TDataQuery. The
// statement grammar (keywords, clauses, lists) is read here; every expression
// inside it is handed to the expression grammar with the parse modifiers that
// say what it may contain. One parser object reads one query; a nested query
// (sub-query, merged query, the SELECT of INSERT ... SELECT) gets its own.
//
// Keywords are bare words compared without regard to case; a bracketed or
// double-quoted name is never a keyword. Errors are raised as 11949 with the
// line and column of the offending token; every message ends with " in " and
// the statement's leading words followed by " SQL statement".
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/expressions/tree/exp_token.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

class TSqlGrammar;
class TExpressionVerifier;
class TStatementContext;

// Words a bare correlation name may not be.
using TStopWords = std::span<const std::string_view>;

// How deep queries may nest inside one statement (sub-queries, merged
// queries, INSERT ... SELECT): a server parses clients' text on its
// connection threads, and each level costs stack.
inline constexpr int MaxQueryNesting = 64;
// Most "(" that may stand open before the tables of a FROM list.
inline constexpr int MaxFromParentheses = 256;

// Parses one statement into Query from the statement's shared parser,
// starting at the current token and leaving the parser on the first token
// after it. Parent is the outer query (null for the main query). Does
// nothing once the query has run as a SELECT. Errors are raised as 11949.
void ParseQuery(TDataQuery& Query, TDataQuery* Parent);

class TSqlParser {
 public:
  // The query to fill; its statement supplies the grammar and the verifier.
  explicit TSqlParser(TDataQuery& Query);

  // Parses one statement starting at the current token (see ParseQuery).
  void ParseQuery(TDataQuery* Parent);

 private:
  // --- Dispatch and shared pieces (statement_dispatch.cpp) ---------------------
  // Reads the leading words and returns the kind; sets the unique and NOCASE
  // flags of CREATE INDEX.
  TStatementKind ParseLeadingWords();
  void ParseKindStatement(TStatementKind Kind, std::int32_t Line, std::int32_t Column);
  void ParseTerm();
  // A name, optionally "\" (or "/") and a second name: a database or
  // directory and a table. At most 255 characters.
  std::string ParseTableName();
  bool IsWord(std::string_view Word) const;
  bool IsAnyWord(TStopWords Words) const;
  // Steps over Word, else raises the expected-error for it.
  void SkipWord(std::string_view Word);
  // An integer token that fits 32 bits, else the expected-error for What.
  std::int32_t ParseInteger(const std::string& What);
  // The expected-error for What naming Found, at a position of the text.
  [[noreturn]] void ExpectedAt(const std::string& What, const std::string& Found, std::int32_t Line,
                               std::int32_t Column) const;
  // Parses a nested query of this statement while the grammar's owning query
  // is Nested, restoring it and the error contexts afterwards.
  void ParseNestedQuery(TDataQuery& Nested);

  // --- FROM lists and joins (from_clause.cpp) ----------------------------------
  int ParseJoinLeftParens();
  // One table item: name, correlation name, EXCLUSIVE, duplicate check.
  TSourceTable* ParseTableItem(std::int32_t OutputOrder, TStopWords Stops);
  // AS name, or a bare name that is not a stop word; true when one was given.
  bool ParseCorrelationName(std::string& Alias, TStopWords Stops);
  void ParseJoins(std::int32_t& NextTable, int& OpenParens);
  // Table items separated by ",", each with its joins.
  void ParseFromList(TStopWords Stops, std::int32_t& NextTable);
  void CheckForDuplicateSourceTable(const TSourceTable& Table);

  // --- SELECT (select_parser.cpp) ---------------------------------------------
  void ParseSelectQuery();
  void ParseInto();
  void ParseWhere();
  void ParseGroupBy();
  void ParseHaving();
  void ParseOrderBy();
  void ParseSelectExtensions();
  void ParseLocale();
  void ParseEncrypted();
  void ParseMerge();
  // An ORDER BY or GROUP BY item: a column, or a column number.
  template <typename TItem>
  void ParseColumnItem(TItem& Item);
  // The column number of an ORDER BY or GROUP BY item written as an integer.
  std::uint16_t ParseColumnNumber(TExpToken* Constant);

  // --- SELECT columns (select_columns.cpp) --------------------------------------
  void ParseSelectColumnExpression();
  void SetupAggregateResultField(TResultField& Field, const std::string& Text);
  void CreateAggregateResultFields(TExpToken* Tree);

  // --- Data changes and transactions (data_change_parser.cpp, transaction_parser.cpp)
  void ParseInsertQuery();
  void ParseUpdateQuery();
  void ParseDeleteQuery();
  void ParseUpdateFrom();
  void ParseCommitInterval();
  // NOJOINOPTIMIZE, then JOINOPTIMIZECOSTS, each optional.
  void ParseJoinOptimizeOptions();
  TUpdateField& ParseUpdateColumnExpression();
  void ParseUpdateValueExpression(TParseOptions Options);
  void ParseStartTransaction();
  void ParseRollbackTransaction();
  void ParseCommitTransaction();

  // --- Shared clauses of the definition statements (definition_clauses.cpp) ---
  // IF EXISTS / IF NOT EXISTS when IF is the current word; true when read.
  bool ParseIfExists();
  bool ParseIfNotExists();
  // A column name and, Required or when one follows, its SQL data type.
  void ParseCreateColumnExpression(TCreateField& Field, bool TypeRequired);
  // Attributes of one column, each optional, only in their fixed order.
  void ParseCreateColumnAttributes(TCreateField& Field);
  // The literal after DEFAULT, MIN or MAX, stored as text.
  void ParseValidityCheck(TFieldExpressionType Type, std::string& Text);
  // An expression that must be a lone column name; its name is returned.
  std::string ParseColumnName(TTreePtr& Tree);
  // A constant string expression, evaluated now.
  std::string ParseConstantString();
  // The text of the token after DESCRIPTION, whatever its kind.
  std::string ParseDescriptionText();
  // CONSTRAINT and the name it gives, which nothing keeps.
  void SkipConstraintName();
  // ASC, ASCENDING, DESC or DESCENDING when one follows; true for the
  // descending ones.
  bool ParseSortDirection();

  // --- Index clauses (index_clauses.cpp) --------------------------------------
  void ParseIndexAttributes(TCreateIndex& Index);
  // "(" index columns ")"; AllowEmpty lets the list be empty (TEXT INDEX).
  void ParseIndexFields(TCreateIndex& Index, bool AllowEmpty);
  void ParseIndexCompression(TCreateIndex& Index);
  void ParseCreateIndexFieldExpression(TCreateIndex& Index);
  // [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (columns) [COMPRESS ...].
  TCreateIndex& ParsePrimaryKeyClause();
  void ParseTextIndex();
  void ParseCreateStopWordsExpression();
  void ParseCreateCharSetExpression(std::bitset<256>& Chars);

  // --- Table options (table_options.cpp) --------------------------------------
  void ParseCreateTableExtensions();
  void ParseAlterTableExtensions();
  void ParseDescription();
  void ParseIndexPageSize();
  void ParseBlobBlockSize();
  void ParseUserVersion();
  void ParseLastAutoInc();
  void ParseNoBackup();
  // An integer token of at most Max, else the expected-error for "Integer".
  std::int32_t ParseBoundedInteger(std::int32_t Max);

  // --- Definition statements (definition_parser.cpp) --------------------------
  void ParseCreateTableQuery();
  void ParseAlterTableQuery();
  void ParseAlterTableChange();
  void ParseCreateIndexQuery();
  void ParseDropIndexQuery();

  // --- Maintenance statements (maintenance_parser.cpp) ------------------------
  // [IF EXISTS] and the table name shared by every maintenance statement.
  void ParseMaintainedTable();
  void ParseEmptyTableQuery();
  void ParseOptimizeTableQuery();
  void ParseExportTableQuery();
  void ParseImportTableQuery();
  // The file options EXPORT and IMPORT share after their TO or FROM word.
  void ParseFileTransfer(std::string_view DirectionWord);
  void ParseVerifyTableQuery();
  void ParseRepairTableQuery();
  void ParseUpgradeTableQuery();
  void ParseDropTableQuery();
  void ParseRenameTableQuery();
  void ParseDelimiter();
  char ParseDelimiterExpression();
  void ParseHeaders();
  void ParseFields();
  void ParseFormats();
  char ParseDecSeparatorExpression();
  // The first character of a non-empty constant string, else the
  // expected-error for What.
  char ParseCharacterExpression(const std::string& What);

  TDataQuery& FQuery;
  TStatementContext& FStatement;
  TSqlGrammar& P;
  TExpressionVerifier& V;
  // Offset just past a closing ";" once ParseTerm met one; -1 before.
  std::int32_t FTermEnd = -1;
};

}  // namespace vorlex
