/*
 * Sets the names of result columns and frees index columns.
 */
#include "engine/sql/model/clause_items.h"

namespace vorlex {

void TResultField::SetFieldName(const std::string& Name) {
  if (SourceFieldName != Name) SourceFieldName = Name;
  // Only the first name sticks: setting A and then B leaves ResultName at A.
  if (ResultName.empty() && Name != "*") ResultName = Name;
}

void TCreateIndex::FreeIndexFields() {
  FreeItemsLastToFirst(Fields);
}

}  // namespace vorlex
