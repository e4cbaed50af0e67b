#include "engine/sql/where/where_filter_tree.h"

#include <cstddef>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/sql/model/tree_ptr.h"
#include "engine/sql/sources/query_sources.h"

namespace vorlex {

namespace {

bool IsLike(const TExpToken& Node) {
  return Node.TokenType == etEXTBINARY &&
         (Node.TokenOperator == eoLIKE || Node.TokenOperator == eoNOTLIKE);
}

bool HasLike(const TExpToken* Node) {
  if (Node == nullptr) return false;
  if (IsLike(*Node) || HasLike(Node->LeftToken) || HasLike(Node->RightToken)) return true;
  for (const TExpToken* Argument : Node->Arguments)
    if (HasLike(Argument)) return true;
  return false;
}

// Whether the filter language takes Like as every record or none. The
// filter builder alone decides which patterns those are (escapes, "_",
// folded parameters), so Like is prepared on its own and the outcome read:
// a LIKE stays LIKE or becomes a prefix compare, and only the every/none
// outcome is a plain comparison of two constants.
bool FilterTakesAllOrNone(TDataQuery& Query, TExpToken& Like) {
  if (Like.Arguments.size() < 2 || Like.Arguments[0] == nullptr) return false;
  TTreePtr Prepared(BuildSourceFilterTree(Query, &Like));
  return Prepared != nullptr && Prepared->TokenType == etBINARY;
}

// Like becomes "x <> NULL" (LIKE) or "x = NULL" (NOT LIKE), the forms SQL's
// IS NOT NULL and IS NULL take; x stays, the pattern and escape go.
void WriteAsNullTest(TExpToken& Like) {
  TExpToken* Value = Like.Arguments[0];
  for (std::size_t K = 1; K < Like.Arguments.size(); ++K) FreeExpressionTokens(Like.Arguments[K]);
  Like.Arguments.clear();
  auto* Null = new TExpToken;
  Null->TokenType = etCONST;
  Null->TokenOperator = eoCONST;
  Null->ValueIsNull = true;
  Null->ParentToken = &Like;
  const bool Matches = Like.TokenOperator == eoLIKE;
  Like.TokenType = etBINARY;
  Like.TokenOperator = Matches ? eoNE : eoEQ;
  Like.TokenText = Matches ? "IS NOT NULL" : "IS NULL";
  Like.LeftToken = Value;
  Value->ParentToken = &Like;
  Like.RightToken = Null;
}

void RewriteAllOrNoneLikes(TDataQuery& Query, TExpToken* Node) {
  if (Node == nullptr) return;
  if (IsLike(*Node) && FilterTakesAllOrNone(Query, *Node)) WriteAsNullTest(*Node);
  RewriteAllOrNoneLikes(Query, Node->LeftToken);
  RewriteAllOrNoneLikes(Query, Node->RightToken);
  for (TExpToken* Argument : Node->Arguments) RewriteAllOrNoneLikes(Query, Argument);
}

}  // namespace

TExpToken* BuildWhereFilterTree(TDataQuery& Query, TExpToken* Condition) {
  if (!HasLike(Condition)) return BuildSourceFilterTree(Query, Condition);
  TTreePtr Copy(CopyExpressionTokens(Condition));
  RewriteAllOrNoneLikes(Query, Copy.get());
  return BuildSourceFilterTree(Query, Copy.get());
}

}  // namespace vorlex
