/*
 * Builds ownerless queries on the shared database and reads single fields from them, with defaults
 * for missing values.
 */
#include "app/data/short_query.h"

#include "platform/data/field.h"

namespace vorlex {

std::unique_ptr<TVORLEXQuery> ShortQuery(bool RequestLive,
                                         std::initializer_list<std::string> Lines) {
  // With no owner component, the returned pointer alone frees the query.
  auto Query = std::make_unique<TVORLEXQuery>(nullptr);
  Query->SetDatabaseName(TallybookName);
  Query->SetSessionName("default");
  Query->SetRequestLive(RequestLive);
  Query->SQL().Clear();
  for (const std::string& Line : Lines) Query->SQL().Add(Line);
  return Query;
}

std::int32_t IntegerOf(const TVORLEXQuery& Query, const char* FieldName) {
  const TField* Field = Query.FieldByName(FieldName);
  // An empty result, a null and a stored 0 all give 0, so callers cannot tell them apart.
  return Query.IsEmpty() || Field->IsNull() ? 0 : Field->AsInteger();
}

std::string TextOf(const TVORLEXQuery& Query, const char* FieldName) {
  const TField* Field = Query.FieldByName(FieldName);
  return Query.IsEmpty() || Field->IsNull() ? std::string() : Field->AsString();
}

}  // namespace vorlex
