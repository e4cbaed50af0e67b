// The query's provider support: its parameters, command text, table and
// default order.

#include "engine/components/query/vorlex_query.h"
#include "platform/data/order_by_index.h"
#include "platform/data/params.h"

namespace vorlex {

TParams& TVORLEXQuery::PSGetParams() {
  FProviderParams->Clear();
  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TParam*>(FProviderParams->Add());
    Param->Assign(static_cast<TVORLEXParam*>(FParams->TCollection::Items(I)));
  }
  return *FProviderParams;
}

void TVORLEXQuery::PSSetParams(const TParams& Values) {
  if (Values.Count() > 0) FParams->Assign(&Values);
  Close();
}

void TVORLEXQuery::PSSetCommandText(const std::string& Text) {
  if (!Text.empty()) SetSQLText(Text);
}

std::string TVORLEXQuery::PSGetTableName() const {
  return TableName();
}

std::unique_ptr<TIndexDef> TVORLEXQuery::PSGetDefaultOrder() {
  // The library's dataset has no default order of its own to prefer.
  return IndexForOrderBy(FSQL->Text(), this);
}

}  // namespace vorlex
