/*
 * Carries out the transaction statements on the query's data directory, whose InTransaction flag
 * decides whether each is allowed: a start needs it clear, a rollback or commit needs it set.
 */
#include "engine/sql/execution/transactions.h"

#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

std::string DatabaseText(TDataQuery& Query) {
  return Query.GetStatement()->GetProperDataDirectoryName() + " database";
}

}  // namespace

bool ExecuteTransactionQuery(TDataQuery& Query) {
  TDataDirectory& Database = *Query.GetDataDirectory();
  switch (Query.GetKind()) {
    case skStartTransaction: {
      if (Database.InTransaction) {
        // The code below relies on ExecuteError not returning; otherwise a second transaction
        // would be started inside the first.
        Query.ExecuteError("Transaction already in progress for " + DatabaseText(Query));
      }
      const auto& Tables = Query.TransactionTables();
      // A null pointer tells the directory that the statement carried no table list.
      Database.StartTransaction(false, Tables ? &*Tables : nullptr);
      return true;
    }
    case skRollback:
      if (!Database.InTransaction) {
        Query.ExecuteError("No transaction in progress for " + DatabaseText(Query));
      }
      Database.RollbackTransaction(false);
      return true;
    case skCommit:
      if (!Database.InTransaction) {
        Query.ExecuteError("No transaction in progress for " + DatabaseText(Query));
      }
      Database.CommitTransaction({.ForceFlush = Query.TableOptions().Flush});
      return true;
    default:
      return false;
  }
}

}  // namespace vorlex
