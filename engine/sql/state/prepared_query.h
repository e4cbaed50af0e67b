// TPreparedQuery: what preparation decides for a query beyond the tree the
// parser built: how a SELECT's result is made and read (TSelectDecisions),
// the scan expression, the table a data change writes to, whether the
// values it writes hold BLOBs, and the drivers the join ordering already
// tried. The statement holds one for each query of its tree beside its
// execution state; the stages reach it through PreparedQuery, once per
// stage and never per row.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TDataQuery;
class TSourceTable;

// What the preparation of a SELECT decides from its columns, its clauses
// and the driver's indexes; execution picks its executor and its reading
// order from it.
struct TSelectDecisions {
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
  TSelectDecisions FSelect;
  TTreePtr FScan;
  TSourceTable* FChangeTarget = nullptr;  // one of the query's source tables
  bool FUpdateBlobColumns = false;
  std::vector<TSourceTable*> FTriedDrivers;
};

// What preparation decided for Query, held by Query's statement.
TPreparedQuery& PreparedQuery(const TDataQuery& Query);

}  // namespace vorlex
