// The evaluator's table services as the SQL engine installs them: an
// expression node whose table is a source table is answered through that
// table's cursor (its table name for custom-function arguments, its last
// auto-increment value, its full-text search); any other object goes to the
// services installed before (by default the cursor's own).
#pragma once

#include "engine/expressions/evaluator/evaluator_table_services.h"

namespace vorlex {

class TSourceTable;

// The live source table behind a node's table pointer, or null.
TSourceTable* LiveSourceTable(void* Source);
// Installs the services once per process, chained to those before.
void InstallSourceTableServices();

}  // namespace vorlex
