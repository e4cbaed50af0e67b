// TPreparedQuery: what preparation decides for a query beyond the tree the
// parser built: the order the source tables are joined in, how a SELECT's
// result is made and read (TSelectDecisions), the WHERE conditions left
// once joins and filters took theirs, the scan expression, whether the
// query joins tables, the table a definition statement builds and whether
// an ALTER rewrites its table, the table a data change writes to, whether
// the values it writes hold BLOBs, and the drivers the join ordering
// already tried. The statement holds one for each query of its tree beside
// its execution state; the stages reach it through PreparedQuery, once per
// stage or per row read and never per record step. StartPreparation fills
// it from the tree as written; the tree's clause flags and table order keep
// what the text said.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/model/tree_ptr.h"
#include "engine/sql/state/table_definitions.h"

namespace vorlex {

class TDataQuery;
class TSourceTable;

// What the preparation of a SELECT decides from its columns, its clauses
// and the driver's indexes; execution picks its executor and its reading
// order from it.
struct TSelectDecisions {
  // DISTINCT as written, unless a GROUP BY already makes every row distinct:
  // the rows go through the "Distinct" index of the result.
  bool Distinct = false;
  bool AggregateColumns = false;     // a result column is an aggregate
  bool NonAggregateColumns = false;  // a column reads source columns outside aggregates
  bool BlobColumns = false;
  bool BlobExpressionColumns = false;
  bool SingleGroupedRow = false;            // aggregates without GROUP BY: one result row
  bool SimpleFunction = false;              // that row is answered from an index or the row count
  std::uint8_t SimpleFunctionIndexPos = 0;  // the index a MIN or MAX reads
  bool LiveOrderBy = false;                 // an index of the driver gives the ORDER BY
  std::uint8_t LiveOrderByIndexPos = 0;
  bool LiveResult = false;  // the result is the driver table's own cursor
};

class TPreparedQuery {
 public:
  // The query's source tables in join order, the driver first: the order
  // written until the join ordering changes it. Links into the query's own
  // list, which keeps the written order and owns the tables.
  std::vector<TSourceTable*>& SourceTables() { return FSourceTables; }
  const std::vector<TSourceTable*>& SourceTables() const { return FSourceTables; }
  // The driver: the first table in join order; null without source tables.
  TSourceTable* GetDriver() const {
    return FSourceTables.empty() ? nullptr : FSourceTables.front();
  }
  // The WHERE as preparation reduces it: taken from the tree when
  // preparation starts; the conditions that become joins, filters or the
  // scan expression leave it, those a join cannot serve come back to it.
  // Null when no condition is left.
  TTreePtr& WhereExpression() { return FWhere; }
  const TTreePtr& WhereExpression() const { return FWhere; }
  bool GetWherePresent() const { return FWhere != nullptr; }
  // The query reads joined rows: a join or a second table as written, or a
  // WHERE condition that preparation turned into a join.
  bool GetJoinsPresent() const { return FJoinsPresent; }
  void SetJoinsPresent() { FJoinsPresent = true; }
  // ALTER TABLE rewrites the table: a table option as written, or a column
  // or index change that preparation found to differ from the table's own.
  bool GetRestructure() const { return FRestructure; }
  void SetRestructure() { FRestructure = true; }
  // The table a CREATE TABLE, ALTER TABLE or CREATE INDEX builds.
  TTableDefinitions& Definitions() { return FDefinitions; }
  // How the SELECT's result is made and read.
  TSelectDecisions& Select() { return FSelect; }
  const TSelectDecisions& Select() const { return FSelect; }
  // The WHERE conditions that preparation took out of the WHERE because no
  // filter or join answers them: tested on every joined row.
  TTreePtr& ScanExpression() { return FScan; }
  const TTreePtr& ScanExpression() const { return FScan; }
  // The table an INSERT, UPDATE or DELETE changes: the first table as
  // written, which stays the target when the join ordering puts another
  // table first. Null until preparation names it.
  TSourceTable* GetChangeTarget() const { return FChangeTarget; }
  void SetChangeTarget(TSourceTable* Table) { FChangeTarget = Table; }
  // Some INSERT or UPDATE target column is a BLOB (set when the columns are
  // verified).
  bool GetUpdateBlobColumns() const { return FUpdateBlobColumns; }
  void SetUpdateBlobColumns(bool Value) { FUpdateBlobColumns = Value; }
  // Drivers the join optimiser already tried (links into the query's source
  // tables).
  std::vector<TSourceTable*>& TriedDrivers() { return FTriedDrivers; }

 private:
  std::vector<TSourceTable*> FSourceTables;
  TSelectDecisions FSelect;
  TTreePtr FWhere;
  bool FJoinsPresent = false;
  bool FRestructure = false;
  TTableDefinitions FDefinitions;
  TTreePtr FScan;
  TSourceTable* FChangeTarget = nullptr;  // one of the query's source tables
  bool FUpdateBlobColumns = false;
  std::vector<TSourceTable*> FTriedDrivers;
};

// What preparation decided for Query, held by Query's statement.
TPreparedQuery& PreparedQuery(const TDataQuery& Query);

// Starts Query's preparation from its tree as written: the source tables
// take their written order, the WHERE moves to the prepared query and the
// written joins and table rewrite are noted there. Called once per query, before its kind's
// preparation.
void StartPreparation(TDataQuery& Query);

}  // namespace vorlex
