// TPreparedQuery: what preparation decides for a query beyond the tree the
// parser built: the table a data change writes to, whether the values it
// writes hold BLOBs, and the drivers the join ordering already tried. The
// statement holds one for each query of its tree beside its execution
// state; the stages reach it through PreparedQuery.
#pragma once

#include <vector>

namespace vorlex {

class TDataQuery;
class TSourceTable;

class TPreparedQuery {
 public:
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
  TSourceTable* FChangeTarget = nullptr;  // one of the query's source tables
  bool FUpdateBlobColumns = false;
  std::vector<TSourceTable*> FTriedDrivers;
};

// What preparation decided for Query, held by Query's statement.
TPreparedQuery& PreparedQuery(const TDataQuery& Query);

}  // namespace vorlex
