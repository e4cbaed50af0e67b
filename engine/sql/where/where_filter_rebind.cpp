/*
 * Compares two filter trees while ignoring the values of their constants, and carries those values
 * from one tree to the other. Both functions walk the trees in step through the left, right and
 * argument links. The comparison has to succeed before the copy is made, because the copy itself
 * checks only for null nodes.
 */
#include "engine/sql/where/where_filter_rebind.h"

#include <cstddef>

namespace vorlex {

namespace {

// The settings of one node that decide how the filter judges it, its value
// (for constants) and estimates left out.
bool SameNode(const TExpToken& Kept, const TExpToken& Fresh) {
  if (Kept.Aid != nullptr || Fresh.Aid != nullptr) return false;
  if (Kept.LinkedToken != nullptr || Fresh.LinkedToken != nullptr) return false;
  if (Kept.TokenType != Fresh.TokenType || Kept.TokenOperator != Fresh.TokenOperator ||
      Kept.OptimizeLevel != Fresh.OptimizeLevel || Kept.FieldNumber != Fresh.FieldNumber ||
      Kept.PartialLength != Fresh.PartialLength || Kept.CaseInsensitive != Fresh.CaseInsensitive ||
      Kept.Reserved != Fresh.Reserved || Kept.DataType != Fresh.DataType ||
      Kept.SubType != Fresh.SubType || Kept.SourceTable != Fresh.SourceTable ||
      Kept.OwnerQuery != Fresh.OwnerQuery || Kept.Arguments.size() != Fresh.Arguments.size()) {
    return false;
  }
  // Size and scale are not compared here, so constants with a DataSize of 4 and 10 can still
  // match.
  if (Kept.TokenType == etCONST) return Kept.ValueIsNull == Fresh.ValueIsNull;
  return Kept.DataSize == Fresh.DataSize && Kept.Scale == Fresh.Scale &&
         Kept.TokenText == Fresh.TokenText && Kept.FieldName == Fresh.FieldName &&
         Kept.TableName == Fresh.TableName;
}

}  // namespace

bool SameFilterStructure(const TExpToken* Kept, const TExpToken* Fresh) {
  // Two absent children match, while a child present on one side only makes the trees differ.
  if (Kept == nullptr || Fresh == nullptr) return Kept == Fresh;
  if (!SameNode(*Kept, *Fresh)) return false;
  if (!SameFilterStructure(Kept->LeftToken, Fresh->LeftToken) ||
      !SameFilterStructure(Kept->RightToken, Fresh->RightToken)) {
    return false;
  }
  // Kept's count can index Fresh as well, since SameNode has already required equal argument
  // counts.
  for (std::size_t I = 0; I < Kept->Arguments.size(); ++I) {
    if (!SameFilterStructure(Kept->Arguments[I], Fresh->Arguments[I])) return false;
  }
  return true;
}

void CopyFilterConstants(TExpToken* Kept, const TExpToken* Fresh) {
  if (Kept == nullptr || Fresh == nullptr) return;
  if (Kept->TokenType == etCONST) Kept->CopyValue(Fresh);
  Kept->EstimatedCount = Fresh->EstimatedCount;
  Kept->EstimatedCost = Fresh->EstimatedCost;
  CopyFilterConstants(Kept->LeftToken, Fresh->LeftToken);
  CopyFilterConstants(Kept->RightToken, Fresh->RightToken);
  for (std::size_t I = 0; I < Kept->Arguments.size(); ++I) {
    CopyFilterConstants(Kept->Arguments[I], Fresh->Arguments[I]);
  }
}

}  // namespace vorlex
