// TRowConditions: the conditions a run tests on every joined row, beside the
// filters and joins that already chose it: the scan expression preparation
// kept and the temporary scan expression this execution's filter set-up
// builds. Made once before a row loop, so that the loop tests a row without
// looking up the query's records.
#pragma once

#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TDataQuery;

class TRowConditions {
 public:
  explicit TRowConditions(TDataQuery& Query);
  TRowConditions(const TRowConditions&) = delete;
  TRowConditions& operator=(const TRowConditions&) = delete;

  // Whether the current joined row passes both expressions (an absent one
  // passes every row; a NULL result fails it).
  bool Pass() const;

 private:
  TDataQuery& FQuery;
  // The query's own slots, read at each test: the temporary one is rebuilt
  // by every execution.
  const TTreePtr& FScan;
  const TTreePtr& FTempScan;
};

}  // namespace vorlex
