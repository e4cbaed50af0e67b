// START TRANSACTION [WITH tables], ROLLBACK and COMMIT [FLUSH] over the
// statement's database, with their execution errors.
#pragma once

namespace vorlex {

class TDataQuery;

// Runs the transaction statement the query holds; false when the query is
// not one.
bool ExecuteTransactionQuery(TDataQuery& Query);

}  // namespace vorlex
