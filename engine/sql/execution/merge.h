// Folding the results of the merged queries (UNION, INTERSECT, EXCEPT and
// their ALL forms) into the query's result, in list order, through a
// temporary "Merge" index over the record hash.
#pragma once

#include "engine/sql/model/sql_enums.h"

namespace vorlex {

class TDataQuery;

// REQUIRES: every merged query has run into its own result table.
void ExecuteMerge(TDataQuery& Query);
// Adds and selects "Merge" over the record hash: unique for the distinct
// forms (result rows whose hash repeats are deleted), not unique for ALL.
void AddMergeIndex(TDataQuery& Query, TMergeType Type);
// Deletes "Merge" when it exists and selects the primary index.
void RemoveMergeIndex(TDataQuery& Query);

}  // namespace vorlex
