// The first step every maintenance execution shares: the target cursor
// marked for the operation and the IF EXISTS test.
#pragma once

#include "engine/sql/definitions/target_table.h"

namespace vorlex {

class TDataQuery;

// The query's target cursor marked not temporary, not a result set and
// opened as Access says; null when IF EXISTS was written and the table does
// not exist (the statement then does nothing).
TDataCursor* MaintainedTable(TDataQuery& Query, TTargetAccess Access);

}  // namespace vorlex
