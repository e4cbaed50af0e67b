#include "engine/sql/state/prepared_query.h"

#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"

namespace vorlex {

TPreparedQuery& PreparedQuery(const TDataQuery& Query) {
  return Query.GetStatement()->PreparedOf(Query);
}

}  // namespace vorlex
