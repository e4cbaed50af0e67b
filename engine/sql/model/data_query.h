// TDataQuery: one parsed SQL query, from parsing to execution. The statement
// owns its main query; a query owns the queries its parsing created (the
// SELECT of INSERT ... SELECT and each IN (SELECT ...) as sub-queries, each
// query after UNION, INTERSECT or EXCEPT as a merge query), its clause items,
// its source tables and its expression trees. The parser fills it once;
// preparation and execution (statement/query_driver.h) read it; what running
// it leaves behind (result, rows affected, filters) is its TQueryExecution
// and what preparation decides beyond the tree its TPreparedQuery, both
// held by the statement.
//
// The scalar state is grouped into plain records (TQueryFlags, TTableOptions,
// TExportOptions, TTextIndexOptions, TQueryNames) that the parser and the
// later stages fill directly; the owned lists are reached through accessors.
// The clause flags and the order of the source tables stay as the text set
// them: the order preparation joins the tables in, the WHERE it reduces
// (taken from the query when preparation starts) and what it decides are
// its TPreparedQuery's. The source tables and the clause items keep the
// links preparation resolves for execution's rows (a table's cursor and
// joins, an item's "working" fields).
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/model/clause_items.h"
#include "engine/sql/model/join_expression.h"
#include "engine/sql/model/sql_enums.h"
#include "engine/sql/model/statement_kinds.h"
#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TStatementContext;
class TDataSession;
class TDataDirectory;
class TSourceTable;

// Clause flags as the parser found them in the text. Preparation does not
// change them: where it decides otherwise (DISTINCT under a GROUP BY, a
// join made from a WHERE condition, the WHERE reduced to nothing, an ALTER
// that turns out to rewrite its table) the answer is the TPreparedQuery's.
struct TQueryFlags {
  bool Distinct = false;
  bool ExpressionContainsAggregates = false;  // an expression column has aggregates
  bool AvgUsed = false;
  bool StdDevUsed = false;
  bool RunSumUsed = false;
  bool ExpressionColumnsPresent = false;
  bool JoinsPresent = false;  // a JOIN clause or a second table in a FROM list
  bool NoJoinOptimize = false;
  bool JoinOptimizeCosts = false;
  bool WherePresent = false;
  bool HavingPresent = false;
  bool HavingPresentForCheck = false;  // kept for the GROUP BY check of preparation
  bool OrderByPresent = false;
  bool OrderByIsImplicit = false;  // the implicit ORDER BY 1 of a sub-query
  bool OrderByNoCase = false;
  bool GroupByPresent = false;
  bool SelectAll = false;       // the column list is the single item "*"
  bool SelectIdentity = false;  // SELECT @@IDENTITY
  bool Parenthesized = false;   // a SELECT written in parentheses
  bool CreateIndexNoCase = false;
  bool CreateIndexUnique = false;
  bool NeedsRestructure = false;  // LAST AUTOINC is written: only a rewrite takes it
};

// Table options of CREATE and ALTER TABLE and of a SELECT's result table,
// and the commit options of data changes.
struct TTableOptions {
  bool Encrypted = false;
  std::string Password;  // empty leaves the table unencrypted
  std::int32_t LocaleID = 0;
  std::int32_t IndexPageSize = 4096;
  std::int32_t BlobBlockSize = 512;
  std::string Description;
  std::uint16_t UserMajorVersion = 1;
  std::uint16_t UserMinorVersion = 0;
  std::int32_t LastAutoIncValue = -1;  // -1 = not given
  bool NoBackup = false;
  std::int32_t CommitInterval = 0;
  bool Flush = false;
  bool EncryptedGiven = false;
  bool LocaleGiven = false;
  bool IndexPageSizeGiven = false;
  bool BlobBlockSizeGiven = false;
  bool DescriptionGiven = false;
  bool UserMajorVersionGiven = false;
  bool UserMinorVersionGiven = false;
  bool CommitIntervalGiven = false;
  bool RepairForceIndexRebuild = false;
  bool IfExists = false;
  bool IfNotExists = false;
};

// EXPORT and IMPORT TABLE options.
struct TExportOptions {
  bool Exclusive = false;
  std::string FileName;
  char Delimiter = ',';
  bool WithHeaders = false;
  std::optional<std::vector<std::string>> ColumnNames;  // made on first use
  std::string DateFormat = "yyyy-mm-dd";
  std::string TimeFormat = "hh:mm:ss.zzz ampm";
  char DecimalSeparator = '.';
};

// Full-text index options of CREATE and ALTER TABLE.
struct TTextIndexOptions {
  std::vector<std::string> StopWords;
  bool StopWordsGiven = false;
  std::bitset<256> SpaceChars;
  bool SpaceCharsGiven = false;
  std::bitset<256> IncludeChars;
  bool IncludeCharsGiven = false;
};

// Names a statement carries besides its source tables.
struct TQueryNames {
  std::string TargetTableName;  // INTO of a SELECT; the table of definition statements
  std::string NewTableName;     // RENAME ... TO
  std::string IndexName;        // OPTIMIZE ... ON, DROP INDEX table.index
};

class TDataQuery {
 public:
  // An empty query of Statement with every default in place. The query's
  // making and freeing (sources/query_lifetime.cpp) lie with the source
  // tables it owns, whose cursors and joins go with it.
  explicit TDataQuery(TStatementContext* AStatement);
  // Frees everything the query owns (see FreeAll for the order).
  virtual ~TDataQuery();
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // --- Links -----------------------------------------------------------------
  TStatementContext* GetStatement() const { return FStatement; }
  // The query whose parsing created this one; null for the main query.
  TDataQuery* GetParentQuery() const { return FParentQuery; }
  // Appends and takes ownership.
  void AddSubQuery(std::unique_ptr<TDataQuery> Query);
  void AddMergeQuery(std::unique_ptr<TDataQuery> Query);
  const std::vector<std::unique_ptr<TDataQuery>>& GetSubQueries() const { return FSubQueries; }
  const std::vector<std::unique_ptr<TDataQuery>>& GetMergeQueries() const { return FMergeQueries; }

  // --- Parsing ---------------------------------------------------------------
  // The exact text of this query as written, set by the parser.
  const std::string& GetStatementText() const { return FStatementText; }
  void SetStatementText(const std::string& Text) { FStatementText = Text; }
  void SetParentQuery(TDataQuery* Parent) { FParentQuery = Parent; }
  bool GetAlreadyParsed() const { return FAlreadyParsed; }
  void SetAlreadyParsed(bool Value) { FAlreadyParsed = Value; }

  // --- Kind and type -----------------------------------------------------------
  TStatementKind GetKind() const { return FKind; }
  void SetKind(TStatementKind Kind) { FKind = Kind; }
  TSubSelectType GetSubSelectType() const { return FSubSelectType; }
  void SetSubSelectType(TSubSelectType Type) { FSubSelectType = Type; }
  TMergeType GetMergeType() const { return FMergeType; }
  void SetMergeType(TMergeType Type) { FMergeType = Type; }

  // --- Seams to the statement ----------------------------------------------
  // Raises 11950 with the message through the statement.
  [[noreturn]] void ExecuteError(const std::string& Message) const;
  // Raises unless the session grants this kind's right on Database; the
  // transaction statements and unknown kinds check nothing.
  void CheckResultRights(TDataDirectory* Database) const;
  // Appends Text to the statement's plan lines, wrapped at 80 columns.
  void Plan(const std::string& Text) const;

  // --- What the query reads of its statement ----------------------------------
  TDataSession* GetDataSession() const;
  TDataDirectory* GetDataDirectory() const;
  int GetProgressPercent() const;
  bool GetGeneratePlan() const;
  // The first source table as written, or null (the first in join order is
  // the prepared query's driver).
  TSourceTable* GetMasterSourceTable() const;

  // --- Settings the statement gives ------------------------------------------------
  bool GetRequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  std::int32_t GetMaxRows() const { return FMaxRows; }
  void SetMaxRows(std::int32_t Rows) { FMaxRows = Rows; }
  std::int32_t GetTopValue() const { return FTopValue; }
  void SetTopValue(std::int32_t Value) { FTopValue = Value; }

  // --- Grouped state ---------------------------------------------------------
  TQueryFlags& Flags() { return FFlags; }
  const TQueryFlags& Flags() const { return FFlags; }
  TTableOptions& TableOptions() { return FTableOptions; }
  const TTableOptions& TableOptions() const { return FTableOptions; }
  TExportOptions& ExportOptions() { return FExportOptions; }
  TTextIndexOptions& TextIndexOptions() { return FTextIndexOptions; }
  TQueryNames& Names() { return FNames; }
  const TQueryNames& Names() const { return FNames; }

  // --- Clause lists (owned) -----------------------------------------------------
  std::vector<std::unique_ptr<TResultField>>& ResultFields() { return FResultFields; }
  const std::vector<std::unique_ptr<TResultField>>& ResultFields() const { return FResultFields; }
  std::vector<std::unique_ptr<TResultField>>& HiddenResultFields() { return FHiddenResultFields; }
  std::vector<std::unique_ptr<TOrderByField>>& OrderByFields() { return FOrderByFields; }
  std::vector<std::unique_ptr<TGroupByField>>& GroupByFields() { return FGroupByFields; }
  std::vector<std::unique_ptr<TSourceTable>>& SourceTables() { return FSourceTables; }
  const std::vector<std::unique_ptr<TSourceTable>>& SourceTables() const { return FSourceTables; }
  // Tables opened for LASTAUTOINC and IDENT_CURRENT.
  std::vector<std::unique_ptr<TSourceTable>>& ExtraTables() { return FExtraTables; }
  std::vector<std::unique_ptr<TJoinExpression>>& JoinExpressions() { return FJoinExpressions; }
  std::vector<std::unique_ptr<TUpdateField>>& UpdateFields() { return FUpdateFields; }
  std::vector<std::unique_ptr<TUpdateValue>>& UpdateValues() { return FUpdateValues; }
  std::vector<std::unique_ptr<TCreateField>>& CreateFields() { return FCreateFields; }
  std::vector<std::unique_ptr<TCreateIndex>>& CreateIndexes() { return FCreateIndexes; }
  // The TEXT INDEX clause; null when absent.
  std::unique_ptr<TCreateIndex>& TextIndex() { return FTextIndex; }
  // START TRANSACTION WITH ...; absent for a transaction over the database.
  std::optional<std::vector<std::string>>& TransactionTables() { return FTransactionTables; }

  // --- Trees (owned) -------------------------------------------------------------
  // The WHERE as written, until preparation takes it
  // (TPreparedQuery::WhereExpression).
  TTreePtr& WhereExpression() { return FWhere; }
  TTreePtr& HavingExpression() { return FHaving; }

  // --- Freeing ---------------------------------------------------------------------
  // Each frees its items last to first and may be called again.
  void FreeSourceTables();
  void FreeResultFields();

 private:
  // Frees everything in the destructor's order.
  void FreeAll();

  TStatementContext* FStatement;
  TDataQuery* FParentQuery = nullptr;
  bool FAlreadyParsed = false;
  TStatementKind FKind = skNone;
  TSubSelectType FSubSelectType = stNone;
  TMergeType FMergeType = mtNone;
  bool FRequestLive = false;
  std::int32_t FMaxRows = -1;   // -1 = no limit
  std::int32_t FTopValue = -1;  // -1 = no TOP
  std::string FStatementText;

  TQueryFlags FFlags;
  TTableOptions FTableOptions;
  TExportOptions FExportOptions;
  TTextIndexOptions FTextIndexOptions;
  TQueryNames FNames;

  std::vector<std::unique_ptr<TSourceTable>> FSourceTables;
  std::vector<std::unique_ptr<TSourceTable>> FExtraTables;
  std::vector<std::unique_ptr<TJoinExpression>> FJoinExpressions;
  std::vector<std::unique_ptr<TResultField>> FResultFields;
  std::vector<std::unique_ptr<TResultField>> FHiddenResultFields;
  std::vector<std::unique_ptr<TUpdateField>> FUpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> FUpdateValues;
  std::vector<std::unique_ptr<TCreateField>> FCreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> FCreateIndexes;
  std::unique_ptr<TCreateIndex> FTextIndex;
  std::vector<std::unique_ptr<TOrderByField>> FOrderByFields;
  std::vector<std::unique_ptr<TGroupByField>> FGroupByFields;
  std::optional<std::vector<std::string>> FTransactionTables;
  TTreePtr FWhere;
  TTreePtr FHaving;
  std::vector<std::unique_ptr<TDataQuery>> FSubQueries;
  std::vector<std::unique_ptr<TDataQuery>> FMergeQueries;
};

}  // namespace vorlex
