/*
 * Walks the WHERE tree from the root and takes out of their slots the conditions that do not
 * belong to one table. Each step answers whether its condition has left the tree, and an AND or OR
 * then closes over the gap. A comparison of two tables' columns goes to JoinComparison, which
 * picks the join's direction from the joins and join orders set so far, so earlier comparisons
 * shape what later ones become. HAVING is walked separately and rewritten in place.
 */
#include "engine/sql/where/where_reduction.h"

#include <utility>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/where/result_names.h"

namespace vorlex {

namespace {

// Adds the column comparison in Slot as a join between its two tables; true
// when it was taken out of WHERE (as a join or into the scan expression).
bool JoinComparison(TDataQuery& Query, TExpToken*& Slot, const std::string& LeftAliases,
                    const std::string& RightAliases) {
  TExpToken* Node = Slot;
  TSourceTable* Left = FindSourceTable(Query, LeftAliases);
  TSourceTable* Right = FindSourceTable(Query, RightAliases);
  if (Left == nullptr || Right == nullptr || LeftAliases.empty() || RightAliases.empty()) {
    RaiseVerifierError(Query, Node,
                       "Internal error: cannot validate table correlation names involved "
                       "in join");
  }
  auto ToScan = [&] {
    AddScanTokens(Query, DetachToken(Slot));
    return true;
  };
  // Tables and operands swap together so that the left operand stays with the table earlier in the
  // join order: with a at 1 and b at 2, "b.y > a.x" becomes "a.x < b.y".
  if (Right->GetJoinOrder() < Left->GetJoinOrder()) {
    ReverseBinaryTokenOperator(Node);
    std::swap(Left, Right);
  }
  TSourceTable* Owner = Left;
  TSourceTable* Target = Right;
  if (Left->IsJoinedTo(jtInner, Right)) {
    // Joins the existing inner join.
  } else if (Left->IsJoinedTo(jtLeftOuter, Right) || Right->IsJoinedTo(jtLeftOuter, Left)) {
    // WHERE judges the rows an outer join has produced; as part of the join the condition would
    // only decide which rows match, and unmatched ones would still come through.
    return ToScan();
  } else if (Right->IsJoinedTo(jtInner, Left)) {
    ReverseBinaryTokenOperator(Node);
    Owner = Right;
    Target = Left;
  } else if (IsTargetOfInnerJoin(Query, Right)) {
    if (ValidPathExists(Left, Right) || IsTargetOfInnerJoin(Query, Left)) return ToScan();
    // Outside SELECT a table at join order 1 is not made a target: inner joins are flipped for
    // Right instead, and Left stays the owner.
    if (Query.GetKind() != skSelect && Left->GetJoinOrder() == 1) {
      FlipJoins(Query, jtInner, Right);
      SetJoinOrders(Query);
    } else {
      // Left becomes the target here. With a, b, c at 1, 2, 3 and b joined to c, "a.x = c.y" turns
      // into "c.y = a.x" owned by c, and a moves to order 4.
      ReverseBinaryTokenOperator(Node);
      Owner = Right;
      Target = Left;
      Target->SetJoinOrder(Owner->GetJoinOrder() + 1);
      Target->BumpJoinOrders();
    }
  }
  TExpToken* TargetSide = Node->RightToken;
  if (TargetSide->TokenType != etFIELD && ContainsConstants(TargetSide)) return ToScan();
  Owner->AddJoin(jtInner, DetachToken(Slot), Target);
  PreparedQuery(Query).SetJoinsPresent();
  return true;
}

bool ReduceNextWhereExpressionToken(TDataQuery& Query, TExpToken*& Node, TExpToken* Parent) {
  Node->ParentToken = Parent;
  std::string Aliases;
  auto ToScan = [&] {
    AddScanTokens(Query, DetachToken(Node));
    return true;
  };
  if (Node->TokenType == etUNARY) {
    if (Node->TokenOperator != eoNOT) return false;
    // A negation over several tables moves whole: parts of NOT (a.x = 1 AND b.y = 2) taken out
    // singly would lose the NOT.
    if (ContainsMultipleDataSources(Query, Aliases, Node) ||
        ContainsJoins(Query, Node->LeftToken)) {
      return ToScan();
    }
    if (ReduceNextWhereExpressionToken(Query, Node->LeftToken, Node)) {
      FreeExpressionTokens(Node);
      return true;
    }
    return false;
  }
  if (Node->TokenType == etBINARY &&
      (Node->TokenOperator == eoAND || Node->TokenOperator == eoOR)) {
    // In "a.x = 1 OR b.y = 2" a row failing one side may pass by the other, so neither side can
    // filter its table alone.
    if (Node->TokenOperator == eoOR &&
        (ContainsMultipleDataSources(Query, Aliases, Node) ||
         ContainsJoins(Query, Node->LeftToken) || ContainsJoins(Query, Node->RightToken))) {
      return ToScan();
    }
    // Both results are taken before the gaps are closed, so the right side is reduced even when
    // the left has gone.
    const bool LeftOut = ReduceNextWhereExpressionToken(Query, Node->LeftToken, Node);
    const bool RightOut = ReduceNextWhereExpressionToken(Query, Node->RightToken, Node);
    return CloseOverGaps(Node, LeftOut, RightOut);
  }
  if (IsColumnComparison(Node)) {
    if (ContainsMultipleDataSources(Query, Aliases, Node)) return ToScan();
    std::string Left;
    std::string Right;
    ContainsMultipleDataSources(Query, Left, Node->LeftToken);
    ContainsMultipleDataSources(Query, Right, Node->RightToken);
    std::string Combined;
    if (EvaluateAliases(Left, Right, Combined)) return false;
    return JoinComparison(Query, Node, Left, Right);
  }
  if (IsComparisonToken(Node)) {
    if (!ContainsFields(Node->LeftToken) && !ContainsFields(Node->RightToken)) return false;
    // Puts the field on the left: "5 < a.x" becomes "a.x > 5".
    if (!ContainsFields(Node->LeftToken)) ReverseBinaryTokenOperator(Node);
    return ContainsMultipleDataSources(Query, Aliases, Node) ? ToScan() : false;
  }
  if (Node->TokenType == etEXTBINARY || Node->TokenType == etFUNC) {
    return ContainsMultipleDataSources(Query, Aliases, Node) ? ToScan() : false;
  }
  return false;
}

// Replaces every aggregate under Slot by a reference to its result column.
void ReduceNextHavingExpressionToken(TDataQuery& Query, TExpToken* Node, TExpToken* Parent) {
  if (Node == nullptr) return;
  Node->ParentToken = Parent;
  if (Node->TokenType == etFUNC && IsAggregateOperator(Node->TokenOperator)) {
    const TResultField* Field = FindResultAggregateFieldForExpression(Query, Node);
    if (Field == nullptr) {
      RaiseVerifierError(Query, Node, "Expression in HAVING clause not found in source columns");
    }
    // The node is changed in place, so its parent's pointer stays good; the aggregate's arguments
    // are not walked.
    MakeResultColumnReference(*Node, *Field);
    return;
  }
  ReduceNextHavingExpressionToken(Query, Node->LeftToken, Node);
  ReduceNextHavingExpressionToken(Query, Node->RightToken, Node);
  for (TExpToken* Argument : Node->Arguments)
    ReduceNextHavingExpressionToken(Query, Argument, Node);
}

}  // namespace

void ReduceWhereExpression(TDataQuery& Query) {
  TTreePtr& Where = PreparedQuery(Query).WhereExpression();
  TExpToken* Root = Where.release();
  if (Root == nullptr) return;
  // Out of its owner while it is reduced: a comparison that cannot become a
  // join raises, and what is left of the tree must not be lost with it.
  bool TakenOut = false;
  try {
    TakenOut = ReduceNextWhereExpressionToken(Query, Root, nullptr);
  } catch (...) {
    FreeExpressionTokens(Root);
    throw;
  }
  // Moved conditions may have landed in WHERE again (never the root itself).
  TExpToken* Added = Where.release();
  // A root taken out is no longer WHERE's to hold, so the pointer is dropped, not freed.
  if (TakenOut) Root = nullptr;
  if (Added != nullptr) AddTokens(Root, Added);
  Where.reset(Root);
}

bool ValidPathExists(const TSourceTable* Table1, const TSourceTable* Table2) {
  // Joins are followed from owner to target only: with a joined to b and b to c, c is reached from
  // a but not a from c.
  for (const auto& Join : Table1->Joins()) {
    if (Join->GetJoinType() == jtNone) continue;
    if (Join->GetTarget() == Table2 || ValidPathExists(Join->GetTarget(), Table2)) return true;
  }
  return false;
}

void ReduceHavingExpression(TDataQuery& Query) {
  ReduceNextHavingExpressionToken(Query, Query.HavingExpression().get(), nullptr);
}

}  // namespace vorlex
