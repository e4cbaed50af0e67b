// TVORLEXDatabase::Execute: SQL text run in one call through a query
// component. It lives with the query component, which it runs.

#include <memory>

#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"

namespace vorlex {

std::int32_t TVORLEXDatabase::Execute(const std::string& SQL, const TVORLEXParams* Params,
                                      TVORLEXQuery* Query) {
  Open();
  std::unique_ptr<TVORLEXQuery> Own;
  if (Query == nullptr) {
    Own = std::make_unique<TVORLEXQuery>(nullptr);
    Query = Own.get();
  }
  Query->Close();
  Query->SetSessionName(FSessionName);
  Query->SetDatabaseName(FDatabaseName);
  Query->SetSQLText(SQL);
  if (Params != nullptr) Query->SetParams(*Params);
  Query->ExecSQL();
  return Query->RowsAffected();
}

}  // namespace vorlex
