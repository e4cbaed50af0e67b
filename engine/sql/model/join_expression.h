// One JOIN ... ON clause as the parser reads it: the join type, the table
// joined and the condition.
#pragma once

#include "engine/foundation/strings/plan_texts.h"
#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TSourceTable;

struct TJoinExpression {
  TJoinType JoinType = jtNone;
  TSourceTable* Table = nullptr;  // the joined table, owned by the query
  TTreePtr Condition;
};

}  // namespace vorlex
