/*
 * Finds a query's preparation state through its statement and fills that state from the parsed
 * tree.
 */
#include "engine/sql/state/prepared_query.h"

#include <utility>

#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"

namespace vorlex {

TPreparedQuery& PreparedQuery(const TDataQuery& Query) {
  return Query.GetStatement()->PreparedOf(Query);
}

void StartPreparation(TDataQuery& Query) {
  TPreparedQuery& Prepared = PreparedQuery(Query);
  Prepared.SourceTables().clear();
  for (const auto& Table : Query.SourceTables()) Prepared.SourceTables().push_back(Table.get());
  // Moved, not copied: from here on the condition is reached through the prepared query, which can
  // take parts out of it.
  Prepared.WhereExpression() = std::move(Query.WhereExpression());
  const TQueryFlags& Written = Query.Flags();
  if (Written.JoinsPresent) Prepared.SetJoinsPresent();
  if (Written.NeedsRestructure) Prepared.SetRestructure();
}

}  // namespace vorlex
