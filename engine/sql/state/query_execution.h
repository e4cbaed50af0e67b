// TQueryExecution: what running a query leaves behind and keeps from one run
// to the next: the result cursor (and the database opened for it, if any),
// whether that cursor is borrowed from the driver table (a live result), the
// rows affected, the execution time, the filters the run set up and the
// conditions it tests on every joined row besides the scan expression. The
// statement holds one for each query of its tree, so the tree keeps only what
// the parser built; the stages reach a query's state through QueryExecution.
#pragma once

#include <cstdint>

#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TFilter;
struct TExpToken;

// What one execution of a query keeps while it sets up its filters; reset
// before every execution, the kept WHERE filter aside.
struct TFilterState {
  TFilter* WhereFilter = nullptr;  // the filter the WHERE became, kept to re-bind
  // The WHERE (its root) last found to name only the one source table: its
  // columns stay those of that table from one execution to the next.
  const TExpToken* OneTableWhere = nullptr;
  bool FiltersAdded = false;           // a WHERE filter was added in this execution
  std::int64_t FilterCost = 0;         // total estimated cost of those filters
  TFilter* SubSelectFilter = nullptr;  // an IN sub-query's filter on its result cursor
};

class TQueryExecution {
 public:
  TQueryExecution() = default;
  // Frees the result (see FreeResultTable).
  ~TQueryExecution();
  TQueryExecution(const TQueryExecution&) = delete;
  TQueryExecution& operator=(const TQueryExecution&) = delete;

  // --- Result ------------------------------------------------------------------
  TDataCursor* GetResultCursor() const { return FResultCursor; }
  // Takes the result; Database is the database opened for it, if any.
  void SetResultCursor(TDataCursor* Cursor, TDataDirectory* Database);
  // Closes and frees the result cursor unless it is borrowed from the driver
  // table (a live result), forgets it, and closes a database opened for it.
  void FreeResultTable();
  // Whether the result cursor is the driver table's own (set by preparation).
  bool GetResultBorrowed() const { return FResultBorrowed; }
  void SetResultBorrowed(bool Value) { FResultBorrowed = Value; }

  // --- Counts ------------------------------------------------------------------
  std::int32_t GetRowsAffected() const { return FRowsAffected; }
  void SetRowsAffected(std::int32_t Rows) { FRowsAffected = Rows; }
  double GetExecutionTime() const { return FExecutionTime; }
  void SetExecutionTime(double Seconds) { FExecutionTime = Seconds; }

  // --- Filters -------------------------------------------------------------------
  TFilterState& FilterState() { return FFilterState; }
  const TFilterState& FilterState() const { return FFilterState; }
  // WHERE conditions this execution tests on every joined row: those on an
  // outer join's target and those no filter took. Emptied before every
  // execution.
  TTreePtr& TempScanExpression() { return FTempScan; }
  const TTreePtr& TempScanExpression() const { return FTempScan; }

 private:
  TDataCursor* FResultCursor = nullptr;
  TDataDirectory* FResultDatabase = nullptr;  // opened for the result, else null
  bool FResultBorrowed = false;
  std::int32_t FRowsAffected = 0;
  double FExecutionTime = 0;
  TFilterState FFilterState;
  TTreePtr FTempScan;
};

// The execution state of Query, held by Query's statement.
TQueryExecution& QueryExecution(const TDataQuery& Query);

}  // namespace vorlex
